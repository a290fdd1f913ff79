// A signed integer of any size, as ASN.1 INTEGERs carry them (certificate serial numbers). Kept as its
// minimal two's-complement big-endian bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora {

class BigInteger {
public:
    BigInteger() : _bytes(1, '\0') {}

    static BigInteger fromInt64(qint64 value);
    // The content octets of a DER INTEGER (two's complement, big-endian). Empty bytes read as zero.
    static BigInteger fromTwosComplement(const QByteArray& bytes);
    // Decimal text with an optional leading "-"; none for anything else (or more than 4096 digits).
    static std::optional<BigInteger> fromDecimal(const QString& text);

    const QByteArray& twosComplement() const { return _bytes; }
    QString toDecimal() const;
    bool isNegative() const { return static_cast<quint8>(_bytes.at(0)) >= 0x80; }
    bool isZero() const { return _bytes.size() == 1 && _bytes.at(0) == '\0'; }
    // The value when it fits in 64 bits.
    std::optional<qint64> toInt64() const;

    bool operator==(const BigInteger& other) const { return _bytes == other._bytes; }
    bool operator!=(const BigInteger& other) const { return !(*this == other); }

private:
    explicit BigInteger(QByteArray bytes) : _bytes(std::move(bytes)) {}
    QByteArray _bytes;
};

}  // namespace velmora
