// A view of the to-be-signed part (TBSCertificate) of an X.509 certificate: it keeps the parsed sequence
// and reads its elements by position when asked. The serial number is at position o + 1, where the offset
// o is 0 when the explicit version field is present and -1 when it is not (version 1 certificates).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "signatures/asn1/asn1_common.h"
#include "signatures/asn1/asn1_object.h"
#include "signatures/asn1/big_integer.h"

// OpenSSL's key type (EVP_PKEY), named here without its headers.
struct evp_pkey_st;

namespace velmora {

// An RSA public key: modulus and public exponent as unsigned big-endian bytes.
struct RsaPublicKey {
    QByteArray modulus;
    QByteArray exponent;
};

// Outcome of checking a signature with a certificate's public key.
enum class SignatureCheck {
    holds,        // the signature verifies
    fails,        // it does not (wrong key, changed data, malformed value)
    unsupported,  // the key, the algorithm or its hash is one OpenSSL cannot check
};

class X509Tbs {
public:
    // Throws PkcsException unless `tbs` is a SEQUENCE.
    explicit X509Tbs(Asn1Object tbs);
    virtual ~X509Tbs() = default;

    const Asn1Object& tbs() const { return _tbs; }
    int offset() const { return _offset; }

    int version() const;
    BigInteger serialNumber() const;
    ObjectIdentifier signatureAlgorithmId() const;
    const Asn1Object& issuerName() const;
    const Asn1Object& subjectName() const;
    NamePairs issuer() const { return NamePairs(issuerName()); }
    NamePairs subject() const { return NamePairs(subjectName()); }
    QDateTime notBefore() const;
    QDateTime notAfter() const;
    // Digest algorithm of the certificate's signature ("Unsupported signature digest ..." otherwise).
    HashAlgorithm digestAlgorithm() const;
    // Digest of the TBSCertificate bytes as read, with `digestAlgorithm` (SHA-256 when that algorithm is
    // not one the model knows); computed once.
    const QByteArray& fingerprint() const;
    ObjectIdentifier publicKeyAlgorithm() const;
    QByteArray publicKeyBytes() const;
    // The RSA key; "Unknown algorithm <name>" for any other kind of key.
    RsaPublicKey publicKey() const;
    // The subject key identifier extension, when the certificate has one.
    std::optional<QByteArray> subjectKeyIdentifier() const;
    // A key that tells certificates apart across issuers: a digest of the issuer name and the serial.
    QString issuerSerialKey() const;

    // Checks `signature`, made with this certificate's key, over `parts` (the signed bytes, in order) under
    // `algorithm`, an AlgorithmIdentifier SEQUENCE: RSA PKCS#1 v1.5, RSASSA-PSS with its parameters, ECDSA,
    // DSA and EdDSA, through OpenSSL. `digestAlgorithm` is the hash of identifiers that name none
    // (rsaEncryption, id-ecPublicKey). `partsDigest`, the digest of the parts under `digestAlgorithm`,
    // saves hashing them again when the algorithm's hash is that one. Throws PkcsException for an
    // identifier that is not an AlgorithmIdentifier.
    SignatureCheck checkSignature(const Asn1Object& algorithm, const ObjectIdentifier& digestAlgorithm,
                                  const QByteArray& signature, const std::vector<QByteArrayView>& parts,
                                  const std::optional<QByteArray>& partsDigest = std::nullopt) const;

    virtual QString className() const { return QStringLiteral("X509Tbs"); }
    virtual QString toString() const;

protected:
    struct Cache;
    const Asn1Object& element(int position) const { return _tbs.at(_offset + position); }
    // The RSA public-key operation on `signature` with PKCS#1 v1.5 type-1 padding removed; none when it
    // fails (input larger than the modulus, wrong block type or padding). Throws for a key that is not RSA.
    // The key OpenSSL reads from the SubjectPublicKeyInfo, whatever its kind; null when it cannot.
    evp_pkey_st* anyKey() const;
    std::optional<QByteArray> rsaRecover(const QByteArray& signature) const;
    // RSA PKCS#1 v1.5: the DigestInfo recovered from `signature` is the one of `hash`, with or without the
    // NULL parameters some signers leave out.
    bool rsaDigestInfoMatches(const QByteArray& signature, const QByteArray& hash,
                              HashAlgorithm algorithm) const;

    Asn1Object _tbs;
    int _offset = -1;
    std::shared_ptr<Cache> _cache;
};

// The issuer-and-serial key of a certificate issued by `issuerName` with `serial`.
QString issuerSerialKey(const Asn1Object& issuerName, const BigInteger& serial);

}  // namespace velmora
