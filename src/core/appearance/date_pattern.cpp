// Unicode date patterns.
#include "core/appearance/date_pattern.h"

#include <QLocale>

namespace velmora {

namespace {

// Formats a date and time by a pattern read once from left to right. The loop in formatDatePattern
// copies quoted text and non-letters and hands each run of one letter to field, where the letter
// picks the part and the run's length its form. Numbers are filled with leading zeros but never
// cut, and no pattern is rejected.
QString padded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString field(QChar letter, int count, const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    // A fixed locale keeps the names independent of the system's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    switch (letter.unicode()) {
        case 'd':
            return padded(date.day(), count);
        case 'M':
            if (count >= 4) return english.monthName(date.month(), QLocale::LongFormat);
            if (count == 3) return english.monthName(date.month(), QLocale::ShortFormat);
            return padded(date.month(), count);
        case 'y':
            // Two letters cut the year, 2005 to "05"; any other count is a minimum width, so "y"
            // gives "2005".
            if (count == 2) return padded(date.year() % 100, 2);
            return padded(date.year(), count);
        case 'H':
            return padded(clock.hour(), count);
        case 'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            return padded(clock.hour() % 12 == 0 ? 12 : clock.hour() % 12, count);
        case 'm':
            return padded(clock.minute(), count);
        case 's':
            return padded(clock.second(), count);
        case 'S': {
            // The fraction of the second, cut (not rounded) to `count` digits.
            const QString millis = padded(clock.msec(), 3);
            // With 45 ms millis is "045": "S" gives "0", "SS" gives "04" and "SSSSS" gives
            // "04500".
            return count <= 3 ? millis.left(count) : millis + QString(count - 3, QLatin1Char('0'));
        }
        case 'E':
            if (count >= 5) return english.dayName(date.dayOfWeek(), QLocale::NarrowFormat);
            if (count == 4) return english.dayName(date.dayOfWeek(), QLocale::LongFormat);
            return english.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        case 'a':
            return clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        default:
            return QString(count, letter);
    }
}

}  // namespace

// For example, "hh 'o''clock'" at 15:00 gives "03 o'clock".
QString formatDatePattern(const QDateTime& time, const QString& pattern) {
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // '' outside quotes is one quote; inside quotes '' is one quote and a lone ' ends the text.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            // A quote that is never closed makes the rest of the pattern plain text.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern.at(i++);
            }
            continue;
        }
        // Only ASCII letters form fields; accented letters are copied.
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            out += c;
            ++i;
            continue;
        }
        // A run ends where the letter changes, so "yyyyMMdd" needs no separators: 5 March 2024
        // gives "20240305".
        qsizetype end = i;
        while (end < pattern.size() && pattern.at(end) == c) ++end;
        out += field(c, static_cast<int>(end - i), time);
        i = end;
    }
    return out;
}

}  // namespace velmora
