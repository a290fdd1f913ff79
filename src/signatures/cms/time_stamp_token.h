// An RFC 3161 time-stamp token: a CMS SignedData whose encapsulated content is a TSTInfo, which names
// the digest of what was time-stamped (the message imprint) and the time the authority gave it.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include "signatures/asn1/asn1_common.h"
#include "signatures/asn1/asn1_object.h"

namespace velmora {

class Pkcs7;

class TimeStampToken {
public:
    // Throws PkcsException unless the envelope encapsulates a readable TSTInfo.
    explicit TimeStampToken(const Pkcs7& envelope);

    // The DER of the TSTInfo, which the token's signers sign.
    const QByteArray& info() const { return _info; }
    // The digest algorithm of the message imprint ("Unsupported signature digest ..." when the model does
    // not know it).
    HashAlgorithm imprintAlgorithm() const;
    QByteArray imprint() const;
    // genTime.
    QDateTime time() const;

private:
    QByteArray _info;
    Asn1Object _tstInfo;
};

}  // namespace velmora
