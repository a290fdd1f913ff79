// One-time codes as typed and pasted.
#include "core/validation/one_time_code.h"

#include <algorithm>

namespace velmora {
namespace {

// Characters a message puts around or within a code that are never part of it: marks of layout that no
// one sees (zero-width spaces, joiners, direction marks, byte-order mark).
bool isInvisible(QChar c) {
    return c.category() == QChar::Other_Format;
}

// Blanks of any kind (no-break and narrow ones, line and paragraph breaks, tabs), dashes of any kind and the
// minus sign, dots and the middle dot: what separates the groups of a code in a message.
bool isSeparator(QChar c) {
    return c.isSpace() || c.category() == QChar::Punctuation_Dash || c == QChar(0x2212) ||
           c == QLatin1Char('.') || c == QChar(0x00B7) || c == QChar(0x2024) || c == QChar(0x2027) ||
           c == QChar(0x30FB);
}

bool isLineBreakOrTab(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028) ||
           c == QChar(0x2029) || c == QChar(0x0085) || c == QChar(0x000B) || c == QChar(0x000C);
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the character goes from the text wherever it stands.
bool dropped(QChar c, bool digitsOnly) {
    return isInvisible(c) || (digitsOnly ? isSeparator(c) : isLineBreakOrTab(c));
}

}  // namespace

QString OneTimeCodeRules::normalised(const QString& text, bool pasted) const {
    QString code;
    code.reserve(text.size());
    for (const QChar c : text)
        if (!dropped(c, digitsOnly)) code.append(c);
    if (digitsOnly) return code;
    // Blanks before a code are never part of it; those after it only when it came whole.
    qsizetype first = 0;
    while (first < code.size() && code[first].isSpace()) ++first;
    qsizetype end = code.size();
    if (pasted)
        while (end > first && code[end - 1].isSpace()) --end;
    return code.mid(first, end - first);
}

bool OneTimeCodeRules::isComplete(const QString& code) const {
    if (code.isEmpty() || code.size() > maxLength || code != normalised(code, false)) return false;
    if (!digitsOnly) return true;
    return code.size() >= std::min(kMinDigits, maxLength) && std::all_of(code.begin(), code.end(), isDigit);
}

QValidator::State OneTimeCodeValidator::validate(QString& input, int& pos) const {
    const bool pasted = input.size() > _previous.size() + 1;
    const QString code = _rules.normalised(input, pasted);
    if (code != input) {
        // The cursor keeps its place among the characters that stay.
        int kept = 0;
        for (int i = 0; i < std::min<int>(pos, input.size()); ++i)
            if (!dropped(input[i], _rules.digitsOnly)) ++kept;
        if (!_rules.digitsOnly) {
            int leading = 0;
            for (const QChar c : input) {
                if (dropped(c, false)) continue;
                if (!c.isSpace()) break;
                ++leading;
            }
            kept -= std::min(kept, leading);
        }
        pos = std::min<int>(kept, code.size());
        input = code;
    }
    if (input.size() > _rules.maxLength) return Invalid;
    if (_rules.digitsOnly && !std::all_of(input.begin(), input.end(), isDigit)) return Invalid;
    _previous = input;
    return _rules.isComplete(input) ? Acceptable : Intermediate;
}

}  // namespace velmora
