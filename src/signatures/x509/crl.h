// One certificate revocation list as read from an envelope. Nothing inside it is read: it is carried
// unchanged from one envelope into another.
#pragma once

#include "signatures/asn1/asn1_object.h"

namespace velmora {

class CertificateRevocationList {
public:
    // Throws PkcsException unless `crl` is a SEQUENCE.
    explicit CertificateRevocationList(Asn1Object crl) : _crl(std::move(crl)) {
        _crl.expect(asn1tag::sequence);
    }

    const Asn1Object& crl() const { return _crl; }
    QByteArray der() const { return _crl.toDer(); }

private:
    Asn1Object _crl;
};

}  // namespace velmora
