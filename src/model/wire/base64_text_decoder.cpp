// The one-pass decoder of Base64 held in a JSON string.
#include "model/wire/base64_text_decoder.h"

#include <array>

namespace velmora::wire {

namespace {

// What each byte of the text is: its 6-bit value for the Base64 alphabet, else one of the marks below.
// Every mark has a bit of 0xC0 set, so one test over four looked-up values tells four plain characters.
constexpr quint8 kPad = 0x40;
constexpr quint8 kQuote = 0x41;
constexpr quint8 kBackslash = 0x42;
constexpr quint8 kOther = 0xFF;

constexpr std::array<quint8, 256> makeTable() {
    std::array<quint8, 256> table{};
    for (auto& entry : table) entry = kOther;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = quint8(i);
    table['='] = kPad;
    table['"'] = kQuote;
    table['\\'] = kBackslash;
    return table;
}

constexpr std::array<quint8, 256> kTable = makeTable();

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Base64TextDecoder::take(unsigned char c, char*& out) {
    const quint8 value = kTable[c];
    if (_padding > 0) {
        // After the first "=" only a second one may follow, and then nothing.
        if (value != kPad || _padding > 1) return false;
        ++_padding;
        ++_count;
        return true;
    }
    if (value == kPad) {
        _padding = 1;
        ++_count;
        return true;
    }
    if (value >= 64) return false;
    _bits = (_bits << 6) | value;
    _bitCount += 6;
    ++_count;
    if (_bitCount >= 8) {
        _bitCount -= 8;
        *out++ = char(_bits >> _bitCount);
        _bits &= (1u << _bitCount) - 1;
    }
    return true;
}

void Base64TextDecoder::refuse() {
    _refused = true;
    if (_keepRefused) _refusedText = QByteArray(_escapeText, _escapeLength);
    _escape = 0;
    _escapeLength = 0;
}

qsizetype Base64TextDecoder::skipRefused(const char* in, qsizetype size) {
    qsizetype i = 0;
    for (; i < size; ++i) {
        if (_afterBackslash) {
            _afterBackslash = false;
        } else if (in[i] == '\\') {
            _afterBackslash = true;
        } else if (in[i] == '"') {
            _ended = true;
            break;
        }
    }
    if (_keepRefused) _refusedText.append(in, i);
    return i;
}

qsizetype Base64TextDecoder::feed(const char* in, qsizetype size, char* out, qsizetype* written) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* const end = p + size;
    char* o = out;
    while (p < end && !_ended) {
        if (_refused) {
            p += skipRefused(reinterpret_cast<const char*>(p), end - p);
            break;
        }
        if (_escape == 0 && _bitCount == 0 && _padding == 0) {
            // Four plain characters at a time, read before their three bytes are written (so the
            // bytes may go to the memory being read).
            while (end - p >= 4) {
                const quint32 a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
                if ((a | b | c | d) & 0xC0) break;
                const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = char(v >> 16);
                o[1] = char(v >> 8);
                o[2] = char(v);
                o += 3;
                p += 4;
                _count += 4;
            }
            if (p == end) break;
        }
        const unsigned char c = *p;
        if (_escape == 1) {
            // The escaped character: only "/" and "u" can stand for Base64.
            ++p;
            _escapeText[_escapeLength++] = char(c);
            if (c == '/') {
                if (!take(c, o)) {
                    refuse();
                    continue;
                }
                _escape = 0;
                _escapeLength = 0;
            } else if (c == 'u') {
                _escape = 2;
                _escapeValue = 0;
            } else {
                refuse();
            }
        } else if (_escape >= 2) {
            const int digit = hexValue(c);
            // Not a digit: the escape is broken there, and the byte is read again as text (it may be
            // the closing quote).
            if (digit < 0) {
                refuse();
                continue;
            }
            ++p;
            _escapeText[_escapeLength++] = char(c);
            _escapeValue = _escapeValue * 16 + digit;
            if (++_escape < 6) continue;
            if (_escapeValue >= 0x80 || !take(static_cast<unsigned char>(_escapeValue), o)) {
                refuse();
                continue;
            }
            _escape = 0;
            _escapeLength = 0;
        } else if (c == '"') {
            _ended = true;
        } else if (c == '\\') {
            ++p;
            _escape = 1;
            _escapeText[0] = '\\';
            _escapeLength = 1;
        } else {
            ++p;
            if (!take(c, o)) {
                refuse();
                if (_keepRefused) _refusedText.append(char(c));
            }
        }
    }
    *written += o - out;
    return reinterpret_cast<const char*>(p) - in;
}

}  // namespace velmora::wire
