// The byte classes of PDF syntax that the scanners of a file's bytes share: the object reader, the check of
// a signature's /Contents and the revisions reader.
#pragma once

#include <QByteArrayView>
#include <algorithm>
#include <array>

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

// Where a file's PDF header ("%PDF-") begins, when within its first 1024 bytes: readers count every offset of
// the file from there (a file sent by mail may carry the mail's header before it); 0 when none does.
inline qsizetype pdfHeaderOffset(QByteArrayView bytes) {
    const qsizetype at = bytes.first(std::min<qsizetype>(bytes.size(), 1024)).indexOf("%PDF-");
    return at < 0 ? 0 : at;
}

}  // namespace velmora
