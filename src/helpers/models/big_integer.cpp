// Big integers: two's-complement bytes, decimal text through OpenSSL BIGNUM.
#include "helpers/models/big_integer.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>

namespace velmora {

namespace {

// Holds a signed integer as big-endian two's-complement bytes and converts it from and to 64-bit
// values and decimal text. The factories pass their bytes through minimal(), so a value has one
// shortest form and toInt64() can judge the range by length alone. OpenSSL sees only magnitudes:
// negate() removes the sign before the conversion to text and restores it after the conversion
// from text.
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// Drops leading octets that only repeat the sign.
QByteArray minimal(QByteArray bytes) {
    // An empty array counts as zero, so the result has at least one octet.
    if (bytes.isEmpty()) return QByteArray(1, '\0');
    qsizetype drop = 0;
    while (bytes.size() - drop > 1) {
        const auto first = static_cast<quint8>(bytes.at(drop));
        const auto next = static_cast<quint8>(bytes.at(drop + 1));
        // The next octet must carry the same sign: 00 7f shortens to 7f, but 00 80 (128) stays,
        // since 80 alone would mean -128.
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
        // The carry ends at the first octet that does not overflow: 01 00 inverts to fe ff and
        // becomes ff 00, which is -256.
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
    const QString digits = negative ? text.mid(1) : text;
    // A lone "-" is refused here, and a leading "+" by the digit check below.
    if (digits.isEmpty() || digits.size() > 4096) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    BIGNUM* raw = nullptr;
    const QByteArray latin = digits.toLatin1();
    if (BN_dec2bn(&raw, latin.constData()) == 0 || raw == nullptr) return std::nullopt;
    BnPtr bn(raw);
    // The spare leading octet keeps room for the sign: "128" becomes 00 80, and "-128" becomes ff
    // 80, which minimal() shortens to 80. "0" has no magnitude bytes, so the spare octet alone
    // stands for it.
    QByteArray magnitude(BN_num_bytes(bn.get()) + 1, '\0');
    BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(magnitude.data()) + 1);
    if (negative) negate(magnitude);
    return BigInteger(minimal(magnitude));
}

QString BigInteger::toDecimal() const {
    QByteArray magnitude = _bytes;
    const bool negative = isNegative();
    if (negative) {
        magnitude.prepend('\xff');
        negate(magnitude);
    }
    BnPtr bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(magnitude.constData()),
                       static_cast<int>(magnitude.size()), nullptr));
    if (!bn) return QStringLiteral("0");
    char* text = BN_bn2dec(bn.get());
    if (text == nullptr) return QStringLiteral("0");
    QString result = QString::fromLatin1(text);
    OPENSSL_free(text);
    if (negative && !isZero()) result.prepend(QLatin1Char('-'));
    return result;
}

std::optional<qint64> BigInteger::toInt64() const {
    if (_bytes.size() > 8) return std::nullopt;
    // Starting from the sign bits extends short values correctly: the single octet fe ends as -2,
    // not 254.
    quint64 value = isNegative() ? ~quint64(0) : 0;
    for (const char b : _bytes) value = (value << 8) | static_cast<quint8>(b);
    return static_cast<qint64>(value);
}

}  // namespace velmora
