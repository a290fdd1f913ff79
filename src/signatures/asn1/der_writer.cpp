// DER writer.
#include "signatures/asn1/der_writer.h"

namespace velmora {

// Lengths below 0x80 take one octet. Longer ones take a count octet, 0x80 plus the number of
// digits, then the big-endian digits: 300 gives 82 01 2C. The loop stops at zero, so no leading
// zero digit is written, as DER requires.
QByteArray DerWriter::length(qsizetype length) {
    QByteArray out;
    if (length < 0x80) {
        out.append(static_cast<char>(length));
        return out;
    }
    QByteArray digits;
    auto value = static_cast<quint64>(length);
    while (value != 0) {
        digits.prepend(static_cast<char>(value & 0xff));
        value >>= 8;
    }
    out.append(static_cast<char>(0x80 | digits.size()));
    out.append(digits);
    return out;
}

QByteArray DerWriter::tlv(quint8 identifier, QByteArrayView content) {
    QByteArray out;
    const QByteArray len = length(content.size());
    out.reserve(1 + len.size() + content.size());
    out.append(static_cast<char>(identifier));
    out.append(len);
    out.append(content);
    return out;
}

QByteArray DerWriter::sequence(std::initializer_list<QByteArray> elements) {
    QByteArray content;
    for (const QByteArray& e : elements) content.append(e);
    return tlv(0x30, content);
}

QByteArray DerWriter::sequence(const std::vector<QByteArray>& elements) {
    QByteArray content;
    for (const QByteArray& e : elements) content.append(e);
    return tlv(0x30, content);
}

QByteArray DerWriter::set(const std::vector<QByteArray>& elements) {
    QByteArray content;
    for (const QByteArray& e : elements) content.append(e);
    return tlv(0x31, content);
}

QByteArray DerWriter::objectIdentifier(const ObjectIdentifier& oid) {
    return tlv(0x06, oid.encodeContent());
}

// BigInteger keeps its bytes minimal, so they already are valid DER content and need no trimming
// here.
QByteArray DerWriter::integer(const BigInteger& value) {
    return tlv(0x02, value.twosComplement());
}

QByteArray DerWriter::octetString(QByteArrayView bytes) {
    return tlv(0x04, bytes);
}

QByteArray DerWriter::null() {
    // The size is given because the second octet is zero; read as a C string, the literal would
    // end after 05.
    return QByteArray("\x05\x00", 2);
}

// `number` must stay below 31: only its low five bits are kept, and 31 there announces a
// multi-octet tag.
QByteArray DerWriter::contextConstructed(quint8 number, QByteArrayView content) {
    return tlv(static_cast<quint8>(0xa0 | (number & 0x1f)), content);
}

}  // namespace velmora
