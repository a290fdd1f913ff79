// Big integers: two's-complement bytes and their decimal text.
#include "signatures/asn1/big_integer.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// Drops leading octets that only repeat the sign.
QByteArray minimal(QByteArray bytes) {
    if (bytes.isEmpty()) return QByteArray(1, '\0');
    qsizetype drop = 0;
    while (bytes.size() - drop > 1) {
        const auto first = static_cast<quint8>(bytes.at(drop));
        const auto next = static_cast<quint8>(bytes.at(drop + 1));
        if ((first == 0x00 && next < 0x80) || (first == 0xff && next >= 0x80))
            ++drop;
        else
            break;
    }
    return bytes.mid(drop);
}

// Two's complement negation in place (invert, add one).
void negate(QByteArray& bytes) {
    for (auto& b : bytes) b = static_cast<char>(~static_cast<quint8>(b));
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const auto v = static_cast<quint8>(bytes.at(i)) + 1;
        bytes[i] = static_cast<char>(v & 0xff);
        if (v <= 0xff) break;
    }
}

}  // namespace

BigInteger BigInteger::fromInt64(qint64 value) {
    QByteArray bytes(8, '\0');
    auto u = static_cast<quint64>(value);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<char>(u & 0xff);
        u >>= 8;
    }
    return BigInteger(minimal(bytes));
}

BigInteger BigInteger::fromTwosComplement(const QByteArray& bytes) {
    return BigInteger(minimal(bytes));
}

std::optional<BigInteger> BigInteger::fromDecimal(const QString& text) {
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 4096) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // The magnitude, big-endian, grown by nine decimal digits at a time: magnitude * 10^n + chunk.
    std::vector<quint8> magnitude;
    for (qsizetype at = 0; at < digits.size();) {
        const qsizetype count = std::min<qsizetype>(9, digits.size() - at);
        quint64 multiplier = 1;
        quint64 carry = 0;
        for (qsizetype i = 0; i < count; ++i, ++at) {
            multiplier *= 10;
            carry = carry * 10 + static_cast<quint64>(digits[at].unicode() - u'0');
        }
        for (auto it = magnitude.rbegin(); it != magnitude.rend(); ++it) {
            const quint64 value = *it * multiplier + carry;
            *it = static_cast<quint8>(value & 0xff);
            carry = value >> 8;
        }
        for (; carry != 0; carry >>= 8)
            magnitude.insert(magnitude.begin(), static_cast<quint8>(carry & 0xff));
    }
    // A leading zero octet keeps the value positive before any negation.
    QByteArray bytes(static_cast<qsizetype>(magnitude.size()) + 1, '\0');
    std::copy(magnitude.begin(), magnitude.end(), bytes.begin() + 1);
    if (negative) negate(bytes);
    return BigInteger(minimal(bytes));
}

QString BigInteger::toDecimal() const {
    const bool negative = isNegative();
    if (const std::optional<qint64> small = toInt64()) return QString::number(*small);
    // The magnitude as unsigned big-endian octets (a negative value negated in place: 0x80 gives 128),
    // divided by 10^9 again and again; each remainder gives nine digits of the text, from the right.
    QByteArray magnitude = _bytes;
    if (negative) negate(magnitude);
    auto* octets = reinterpret_cast<quint8*>(magnitude.data());
    const qsizetype size = magnitude.size();
    // 2.41 digits per octet at most, rounded up to whole groups of nine, and the sign.
    std::vector<char16_t> text(static_cast<std::size_t>((size * 241 / 100 / 9 + 2) * 9 + 1));
    std::size_t at = text.size();
    qsizetype first = 0;
    while (first < size && octets[first] == 0) ++first;
    while (first < size) {
        quint64 remainder = 0;
        for (qsizetype i = first; i < size; ++i) {
            const quint64 value = (remainder << 8) | octets[i];
            octets[i] = static_cast<quint8>(value / 1000000000u);
            remainder = value % 1000000000u;
        }
        while (first < size && octets[first] == 0) ++first;
        // Nine digits, or only the significant ones for the leading group.
        for (int i = 0; i < 9 && (first < size || remainder != 0 || i == 0); ++i, remainder /= 10)
            text[--at] = char16_t(u'0' + remainder % 10);
    }
    if (negative) text[--at] = u'-';
    return QString(reinterpret_cast<const QChar*>(text.data() + at),
                   static_cast<qsizetype>(text.size() - at));
}

std::optional<qint64> BigInteger::toInt64() const {
    if (_bytes.size() > 8) return std::nullopt;
    quint64 value = isNegative() ? ~quint64(0) : 0;
    for (const char b : _bytes) value = (value << 8) | static_cast<quint8>(b);
    return static_cast<qint64>(value);
}

}  // namespace velmora
