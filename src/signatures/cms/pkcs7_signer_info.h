// One SignerInfo of a CMS SignedData: the signer's identifier, digest algorithm, signed and unsigned
// attributes, signature algorithm and value, and the outcome of the last check of its signature.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>
#include <vector>

#include "signatures/asn1/asn1_common.h"
#include "signatures/asn1/asn1_object.h"
#include "signatures/asn1/big_integer.h"

namespace velmora {

// One attribute: its type and the values of its SET, in stored order.
struct Pkcs7Attribute {
    ObjectIdentifier type;
    std::vector<Asn1Object> values;
};

// Outcome of the check of one signer (`Pkcs7::verifySignerInfo`).
enum class SignerVerdict {
    unchecked,    // not checked yet
    verified,     // the content digest and the signature hold, with the signer's own certificate
    failed,       // the signature or the content digest does not hold, or the check raised an error
    notVerified,  // OpenSSL cannot check the signer's algorithms, or there is no content to check
};

class Pkcs7SignerInfo {
public:
    // Throws PkcsException unless `signerInfo` is a SEQUENCE with a signature algorithm and a signature.
    explicit Pkcs7SignerInfo(Asn1Object signerInfo);

    const Asn1Object& signerInfo() const { return _signerInfo; }
    int version() const;
    // Serial number of the issuer-and-serial identifier (version 1); zero for any other version.
    BigInteger serial() const;
    // Issuer name of the issuer-and-serial identifier (fails for a subject-key-identifier signer).
    const Asn1Object& issuerName() const;
    NamePairs issuer() const { return NamePairs(issuerName()); }
    // The subject key identifier of a version 3 signer; none for any other.
    std::optional<QByteArray> subjectKeyIdentifier() const;
    // The key the signer's certificate is found by: issuer-and-serial key, or "ski:" and the identifier.
    QString signerKey() const;
    ObjectIdentifier digestAlgorithmId() const;
    HashAlgorithm digestAlgorithm() const;
    ObjectIdentifier signatureAlgorithmId() const;
    // The signatureAlgorithm AlgorithmIdentifier, with its parameters.
    const Asn1Object& signatureAlgorithm() const { return *_signatureAlgorithm; }
    QByteArray signature() const;
    const std::optional<Asn1Object>& signedAttributesElement() const { return _signedAttributes; }
    std::vector<Pkcs7Attribute> signedAttributes() const;
    std::vector<Pkcs7Attribute> unsignedAttributes() const;
    // The first value of the first signingTime attribute (UTCTime or GeneralizedTime); none when the
    // attribute is absent or its value is not a readable time.
    std::optional<QDateTime> signingTime() const;
    // The first value of the first messageDigest attribute; none when absent.
    std::optional<QByteArray> messageDigest() const;

    bool verified() const { return _verdict == SignerVerdict::verified; }
    SignerVerdict verdict() const { return _verdict; }
    void setVerdict(SignerVerdict verdict) { _verdict = verdict; }

    QString toString() const;

private:
    // The first value of the first signed attribute of `type`, stopping at the first match.
    std::optional<Asn1Object> firstSignedValue(const char* type) const;

    Asn1Object _signerInfo;
    std::optional<Asn1Object> _signedAttributes;
    std::optional<Asn1Object> _signatureAlgorithm;
    std::optional<Asn1Object> _signature;
    std::optional<Asn1Object> _unsignedAttributes;
    SignerVerdict _verdict = SignerVerdict::unchecked;
};

// Attributes of an implicitly tagged attribute list ([0] or [1] of a SignerInfo).
std::vector<Pkcs7Attribute> readAttributes(const Asn1Object& list);

}  // namespace velmora
