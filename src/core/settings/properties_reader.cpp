// Parsing of ".properties" texts.
#include "core/settings/properties_reader.h"

#include <QStringList>

namespace velmora {
namespace {

// Turns ".properties" text into an ordered list of key and value pairs. Parsing runs in two
// passes: the text is first cut into logical lines, with comments dropped and continuations
// joined, and each line is then split at its first unescaped separator. Escapes are decoded only
// after that split, so an escaped separator can stay inside a key. The lookups scan the resulting
// list from the front, which is enough because parsing keeps one entry per key.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f');
}

// Joins continued lines: a line ending in an odd number of backslashes continues on the next one,
// whose leading blanks are dropped.
QStringList logicalLines(const QString& text) {
    QString normalised = text;
    // The pair must be replaced before the lone carriage return. Otherwise one Windows line end
    // would become two newlines, and the empty line between them would end a continuation early.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList physical = normalised.split(QLatin1Char('\n'));
    QStringList lines;
    QString current;
    bool continuing = false;
    for (QString line : physical) {
        // Blank and comment tests are skipped while continuing, so a continued line starting with
        // "#" is data and an empty one ends the value.
        if (continuing) {
            int i = 0;
            while (i < line.size() && isBlank(line[i])) ++i;
            line = line.mid(i);
        } else {
            int i = 0;
            while (i < line.size() && isBlank(line[i])) ++i;
            if (i == line.size() || line[i] == QLatin1Char('#') || line[i] == QLatin1Char('!')) continue;
        }
        int trailing = 0;
        for (int i = line.size() - 1; i >= 0 && line[i] == QLatin1Char('\\'); --i) ++trailing;
        // Backslashes pair up from the left, so only an odd count leaves one that escapes the line
        // end. Two at the end are one literal backslash and the line is complete; with three, the
        // last is cut off and the pair stays for unescape.
        if (trailing % 2 == 1) {
            current += line.left(line.size() - 1);
            continuing = true;
            continue;
        }
        current += line;
        lines << current;
        current.clear();
        continuing = false;
    }
    // The text ended right after a continuation backslash; what was gathered so far still counts
    // as a line.
    if (continuing) lines << current;
    return lines;
}

QString unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash with nothing after it is dropped.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            if (c != QLatin1Char('\\')) out += c;
            continue;
        }
        const QChar n = text[++i];
        switch (n.unicode()) {
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'u': {
                bool ok = false;
                const ushort code = text.mid(i + 1, 4).toUShort(&ok, 16);
                if (!ok || text.mid(i + 1, 4).size() != 4)
                    throw PropertiesException(QStringLiteral("PROPERTIES.PARSE"),
                                              QStringLiteral("Malformed \\uXXXX escape"));
                out += QChar(code);
                i += 4;
                break;
            }
            default:
                out += n;
        }
    }
    return out;
}

}  // namespace

Properties Properties::parse(const QString& text) {
    Properties result;
    for (const QString& line : logicalLines(text)) {
        int i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        const int keyStart = i;
        while (i < line.size()) {
            const QChar c = line[i];
            // Steps over the backslash and the character it protects, so "a\=b=c" gives the key
            // "a=b" and the value "c".
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == QLatin1Char('=') || c == QLatin1Char(':') || isBlank(c)) break;
            ++i;
        }
        const QString key = unescape(line.mid(keyStart, std::min<int>(i, line.size()) - keyStart));
        while (i < line.size() && isBlank(line[i])) ++i;
        // At most one separator is consumed, so "a==b" has the value "=b". A key ended by a blank
        // may have none at all.
        if (i < line.size() && (line[i] == QLatin1Char('=') || line[i] == QLatin1Char(':'))) ++i;
        while (i < line.size() && isBlank(line[i])) ++i;
        // Blanks at the end of the line stay part of the value. A line holding only a key gets an
        // empty value.
        const QString value = unescape(line.mid(i));
        bool replaced = false;
        for (auto& entry : result._entries)
            if (entry.first == key) {
                // Overwriting in place keeps the key at the position of its first appearance,
                // which keys() relies on.
                entry.second = value;
                replaced = true;
            }
        if (!replaced) result._entries.append({key, value});
    }
    return result;
}

bool Properties::contains(const QString& key) const {
    for (const auto& entry : _entries)
        if (entry.first == key) return true;
    return false;
}

QString Properties::value(const QString& key) const {
    for (const auto& entry : _entries)
        if (entry.first == key) return entry.second;
    // The result is the same as for a key with an empty value; contains() tells the two apart.
    return {};
}

QStringList Properties::keys() const {
    QStringList keys;
    for (const auto& entry : _entries) keys << entry.first;
    return keys;
}

}  // namespace velmora
