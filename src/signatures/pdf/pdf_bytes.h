// The byte classes of PDF syntax that the scanners of a file's bytes share: the object reader, the check of
// a signature's /Contents and the revisions reader.
#pragma once

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {

// Space, line feed, carriage return, tab, form feed and NUL.
constexpr bool isPdfWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The characters that end a name, number or keyword and start another token.
constexpr bool isPdfDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A byte of a name, number or keyword: neither blank nor a delimiter.
constexpr bool isPdfRegular(char c) {
    return !isPdfWhitespace(c) && !isPdfDelimiter(c);
}

constexpr bool isPdfDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of each byte as a hexadecimal digit, -1 for a byte that is none: a signature's value holds
// thousands of digits, each looked up once when read and once when decoded.
inline constexpr std::array<signed char, 256> kPdfHexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[c] = static_cast<signed char>(c - '0');
        else if (c >= 'a' && c <= 'f')
            values[c] = static_cast<signed char>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            values[c] = static_cast<signed char>(c - 'A' + 10);
        else
            values[c] = -1;
    }
    return values;
}();

constexpr int pdfHexValue(char c) {
    return kPdfHexValues[static_cast<unsigned char>(c)];
}

// Where `word` next occurs in `bytes` at or after `from`; -1 when it does not. The scans of a whole file look
// for a keyword millions of times: the standard library's search costs a tenth of QByteArray::indexOf's per
// call on short words.
inline qsizetype pdfFind(QByteArrayView bytes, std::string_view word, qsizetype from) {
    if (from < 0 || from > bytes.size()) return -1;
    const std::size_t at =
        std::string_view(bytes.data(), std::size_t(bytes.size())).find(word, std::size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

// Where a file's PDF header ("%PDF-") begins, when within its first 1024 bytes: readers count every offset of
// the file from there (a file sent by mail may carry the mail's header before it); 0 when none does.
inline qsizetype pdfHeaderOffset(QByteArrayView bytes) {
    const qsizetype at = bytes.first(std::min<qsizetype>(bytes.size(), 1024)).indexOf("%PDF-");
    return at < 0 ? 0 : at;
}

// Where the cross-reference section that `offset` (a startxref's or a /Prev's) leads readers to begins:
// readers pass over blank bytes before it, so past those where "xref" or the "n g obj" of a section that is a
// stream follows them; `offset` itself otherwise. Two offsets link the same section when they give the same.
inline qint64 pdfSectionStart(QByteArrayView bytes, qint64 offset) {
    if (offset < 0 || offset >= bytes.size()) return offset;
    qint64 at = offset;
    while (at < bytes.size() && isPdfWhitespace(bytes[at])) ++at;
    if (at == offset) return offset;
    if (bytes.sliced(at).startsWith("xref")) return at;
    // "n g obj"
    qint64 i = at;
    for (int number = 0; number < 2; ++number) {
        const qint64 digits = i;
        while (i < bytes.size() && isPdfDigit(bytes[i])) ++i;
        if (i == digits || i >= bytes.size() || !isPdfWhitespace(bytes[i])) return offset;
        while (i < bytes.size() && isPdfWhitespace(bytes[i])) ++i;
    }
    return bytes.sliced(i).startsWith("obj") ? at : offset;
}

}  // namespace velmora
