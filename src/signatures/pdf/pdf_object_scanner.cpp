/*
 * Measures one PDF value by recursive descent over a byte view and reports offsets into it,
 * copying nothing. value() skips to the first significant byte, picks the kind and hands over to
 * valueEnd(), which calls itself for nested content but records only the outermost entries or
 * items. Failure travels as -1 through the private helpers and becomes an empty optional in
 * value(). The text view is the only state, so calls may come in any order; skipBlanks(),
 * unsignedNumber() and keywordAt() also serve callers reading what surrounds a value.
 */
#include "signatures/pdf/pdf_object_scanner.h"

#include "signatures/pdf/pdf_bytes.h"

namespace velmora {

namespace {

// Nesting deeper than this is not a page, a form or a catalog a writer made: the scan gives up.
constexpr int kDeepest = 256;

bool isRegular(char c) {
    return !isPdfWhitespace(c) && !isPdfDelimiter(c);
}

}  // namespace

qsizetype PdfObjectScanner::skipBlanks(qsizetype at) const {
    while (at < _text.size()) {
        const char c = _text[at];
        if (isPdfWhitespace(c)) {
            ++at;
        } else if (c == '%') {
            while (at < _text.size() && _text[at] != '\n' && _text[at] != '\r') ++at;
        } else {
            // A comment stops before its line end, which the next turn takes as whitespace, so
            // runs of comments and blanks are crossed in one call.
            break;
        }
    }
    return at;
}

qsizetype PdfObjectScanner::regularRunEnd(qsizetype at) const {
    while (at < _text.size() && isRegular(_text[at])) ++at;
    return at;
}

// Twelve digits fit a long long without overflow; a thirteenth makes the result -1 rather than a
// cut-off number. What follows the digits is not checked: "12abc" gives 12.
long long PdfObjectScanner::unsignedNumber(qsizetype& at) const {
    const qsizetype from = at;
    while (at < _text.size() && isPdfDigit(_text[at]) && at - from < 12) ++at;
    if (at == from || (at < _text.size() && isPdfDigit(_text[at]))) return -1;
    return _text.sliced(from, at - from).toLongLong();
}

bool PdfObjectScanner::keywordAt(qsizetype at, QByteArrayView word) const {
    // Comparing the run's length first keeps the slice in range and refuses longer words:
    // "endobjx" is not "endobj".
    return at >= 0 && regularRunEnd(at) == at + word.size() && _text.sliced(at, word.size()) == word;
}

qsizetype PdfObjectScanner::referenceEnd(qsizetype at) const {
    const auto unsignedRun = [this](qsizetype from) {
        qsizetype end = from;
        while (end < _text.size() && isPdfDigit(_text[end])) ++end;
        // The digits must fill the whole regular run, so "1.5" or "12a" cannot begin a reference.
        return end > from && regularRunEnd(from) == end ? end : qsizetype(-1);
    };
    const qsizetype number = unsignedRun(at);
    if (number < 0 || number >= _text.size() || !isPdfWhitespace(_text[number])) return -1;
    const qsizetype generationAt = skipBlanks(number);
    const qsizetype generation = unsignedRun(generationAt);
    if (generation < 0 || generation >= _text.size() || !isPdfWhitespace(_text[generation])) return -1;
    const qsizetype r = skipBlanks(generation);
    // For "12 0 R" at 0 the number ends at 2, the generation at 4, R stands at 5 and the result is
    // 6.
    return keywordAt(r, "R") ? r + 1 : -1;
}

// In "<</A 1/B[2 3]>>" the entries are key [2, 4) with value [5, 6) and key [6, 8) with value [8,
// 13); close is 13 and the result 15.
qsizetype PdfObjectScanner::valueEnd(qsizetype at, int depth, PdfTextValue* into) const {
    if (at >= _text.size() || depth > kDeepest) return -1;
    const char c = _text[at];
    if (c == '<' && at + 1 < _text.size() && _text[at + 1] == '<') {
        qsizetype i = at + 2;
        while (true) {
            i = skipBlanks(i);
            if (i + 1 < _text.size() && _text[i] == '>' && _text[i + 1] == '>') {
                if (into) into->close = i;
                return i + 2;
            }
            if (i >= _text.size() || _text[i] != '/') return -1;
            const qsizetype keyEnd = regularRunEnd(i + 1);
            const qsizetype valueAt = skipBlanks(keyEnd);
            const qsizetype end = valueEnd(valueAt, depth + 1, nullptr);
            if (end < 0) return -1;
            // A key written twice gives two entries; nothing is merged here.
            if (into) into->entries.push_back({{i, keyEnd}, {valueAt, end}});
            i = end;
        }
    }
    if (c == '<') {
        qsizetype i = at + 1;
        while (i < _text.size() && _text[i] != '>') {
            if (pdfHexValue(_text[i]) < 0 && !isPdfWhitespace(_text[i])) return -1;
            ++i;
        }
        return i < _text.size() ? i + 1 : -1;
    }
    if (c == '(') {
        int open = 1;
        qsizetype i = at + 1;
        while (i < _text.size() && open > 0) {
            // An escaped byte is stepped over, so "(a\)b)" ends after six bytes. A backslash as
            // the last byte moves past the text with the string still open, which gives -1.
            if (_text[i] == '\\')
                ++i;
            else if (_text[i] == '(')
                ++open;
            else if (_text[i] == ')')
                --open;
            ++i;
        }
        return open == 0 && i <= _text.size() ? i : -1;
    }
    if (c == '[') {
        qsizetype i = at + 1;
        while (true) {
            i = skipBlanks(i);
            if (i >= _text.size()) return -1;
            if (_text[i] == ']') {
                if (into) into->close = i;
                return i + 1;
            }
            const qsizetype end = valueEnd(i, depth + 1, nullptr);
            if (end < 0) return -1;
            if (into) into->items.push_back({i, end});
            i = end;
        }
    }
    if (c == '/') return regularRunEnd(at + 1);
    // Tried before a plain number, or "[1 0 R]" would yield the item 1 instead of one reference.
    const qsizetype reference = referenceEnd(at);
    if (reference >= 0) return reference;
    const qsizetype end = regularRunEnd(at);
    if (end == at) return -1;
    const QByteArrayView token = _text.sliced(at, end - at);
    if (token == "true" || token == "false" || token == "null") return end;
    // A number: a sign, digits and at most one point.
    qsizetype i = token.front() == '+' || token.front() == '-' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < token.size(); ++i) {
        if (isPdfDigit(token[i])) {
            digits = true;
        } else if (token[i] == '.' && !point) {
            point = true;
        } else {
            return -1;
        }
    }
    // "-.5" passes; "+." has no digit and is refused, as "1e5" is in the loop.
    return digits ? end : -1;
}

std::optional<PdfTextValue> PdfObjectScanner::value(qsizetype at) const {
    PdfTextValue found;
    found.span.begin = skipBlanks(at);
    if (found.span.begin >= _text.size()) return std::nullopt;
    const char c = _text[found.span.begin];
    const bool dictionary =
        c == '<' && found.span.begin + 1 < _text.size() && _text[found.span.begin + 1] == '<';
    found.kind = dictionary ? PdfTextValue::Kind::dictionary
                 : c == '[' ? PdfTextValue::Kind::array
                            : PdfTextValue::Kind::other;
    // Text after the value is left unexamined, so a caller that needs an ending such as "endobj"
    // checks it from span.end.
    found.span.end =
        valueEnd(found.span.begin, 0, found.kind == PdfTextValue::Kind::other ? nullptr : &found);
    if (found.span.end < 0) return std::nullopt;
    return found;
}

}  // namespace velmora
