// DER encoding of the universal types the model writes: every length is a definite, minimal DER length,
// and the members of a SET are written in the order given (the CMS builder keeps the order it was handed).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <initializer_list>
#include <vector>

#include "signatures/asn1/big_integer.h"
#include "signatures/asn1/object_identifier.h"

namespace velmora {

class DerWriter {
public:
    static QByteArray length(qsizetype length);
    // One TLV with a single identifier octet (tag numbers below 31).
    static QByteArray tlv(quint8 identifier, QByteArrayView content);
    static QByteArray sequence(std::initializer_list<QByteArray> elements);
    static QByteArray sequence(const std::vector<QByteArray>& elements);
    static QByteArray set(const std::vector<QByteArray>& elements);
    static QByteArray objectIdentifier(const ObjectIdentifier& oid);
    static QByteArray integer(const BigInteger& value);
    static QByteArray integer(qint64 value) { return integer(BigInteger::fromInt64(value)); }
    static QByteArray octetString(QByteArrayView bytes);
    static QByteArray null();
    // A constructed context-specific element [n] (explicit wrapper or implicit list) over `content`.
    static QByteArray contextConstructed(quint8 number, QByteArrayView content);
};

}  // namespace velmora
