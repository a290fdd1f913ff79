// A view of a whole X.509 certificate: the TBSCertificate (through X509Tbs), the signature algorithm and
// the signature value; signature checks with the certificate's key (RSA, RSA-PSS, ECDSA, DSA, EdDSA) and a
// search of the issuer chain.
// Trust (good, revoked, expired) is not decided here: the certificate-status service decides it.
#pragma once

#include <QByteArray>
#include <vector>

#include "signatures/x509/x509_tbs.h"

namespace velmora {

class X509 : public X509Tbs {
public:
    // Throws PkcsException unless `certificate` is a SEQUENCE whose element 0 is a SEQUENCE.
    explicit X509(Asn1Object certificate);
    // The first ASN.1 object of `der`, which must be a certificate SEQUENCE.
    static X509 fromDer(const QByteArray& der);

    const Asn1Object& certificate() const { return _certificate; }
    // DER bytes of the certificate (the bytes as read when they were DER).
    QByteArray der() const { return _certificate.toDer(); }
    ObjectIdentifier signatureAlgorithm() const;
    QByteArray signatureValue() const;

    // Checks this certificate's dates (now, from the program's clock) and that `issuerCandidate`'s key
    // verifies its signature; throws a SignatureException otherwise.
    void verify(const X509& issuerCandidate) const;
    // The chain from this certificate up to one of `trusted`, through `others`; throws
    // "No trusted certification chain found" when there is none.
    std::vector<X509> verifyChain(const std::vector<X509>& others, const std::vector<X509>& trusted) const;
    bool verifySignature(const QByteArray& signature, QByteArrayView data, HashAlgorithm algorithm) const;
    // RSA PKCS#1 v1.5: the DigestInfo recovered from `signature` with this certificate's key equals the
    // DigestInfo of `hash` (with or without NULL parameters). False when the RSA operation fails;
    // "Unknown algorithm ..." when the key is not RSA.
    bool verifySignatureOfHash(const QByteArray& signature, const QByteArray& hash,
                               HashAlgorithm algorithm) const;

    bool operator==(const X509& other) const {
        return Pkcs::listEquality(fingerprint(), other.fingerprint());
    }
    // Sum of the fingerprint's bytes.
    uint hashCode() const;

    QString className() const override { return QStringLiteral("X509"); }
    QString toString() const override;

private:
    Asn1Object _certificate;
};

inline size_t qHash(const X509& certificate, size_t seed = 0) {
    return certificate.hashCode() ^ seed;
}

}  // namespace velmora
