// A CMS (PKCS#7) ContentInfo holding SignedData: the envelope of a .p7m file and of a PDF signature's
// /Contents. The parsed tree is kept and elements are read by position when asked; every list is built
// anew at each reading.
#pragma once

#include <QByteArray>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "helpers/models/asn1_object.h"
#include "helpers/models/crl.h"
#include "helpers/models/pkcs7_signer_info.h"
#include "helpers/models/x509.h"

namespace velmora {

class Pkcs7 {
public:
    // The first ASN.1 object of `bytes`, which must be a SEQUENCE holding a SignedData ContentInfo.
    static Pkcs7 fromDer(const QByteArray& bytes);
    // As fromDer, also accepting the envelope as PEM ("-----BEGIN ...-----") or as bare Base64 text.
    static Pkcs7 fromBytes(const QByteArray& bytes);
    // DER bytes of an envelope given as DER, PEM or bare Base64 (the bytes unchanged when none applies).
    static QByteArray envelopeDer(const QByteArray& bytes);

    // Throws PkcsException (an ASN.1 error, or "Not a Pkcs7 signature message (<oid>)").
    explicit Pkcs7(Asn1Object contentInfo);

    const Asn1Object& contentInfo() const { return _contentInfo; }
    const Asn1Object& signedData() const { return _signedData; }
    ObjectIdentifier contentType() const { return _contentInfo.at(0).toOid(); }
    int version() const { return _signedData.at(0).toInt(); }
    std::vector<ObjectIdentifier> digestAlgorithms() const;
    std::vector<X509> certificates() const;
    std::vector<CertificateRevocationList> crls() const;
    std::vector<Pkcs7SignerInfo> signersInfo() const;
    const std::optional<Asn1Object>& signerInfosSet() const { return _signerInfos; }
    ObjectIdentifier eContentType() const { return _signedData.at(2, asn1tag::sequence).at(0).toOid(); }
    // The encapsulated content; none for a detached signature.
    std::optional<QByteArray> encapsulatedContent() const;
    // The envelope encapsulated as this envelope's content (a signed .p7m signed again), read over the same
    // bytes: the content is not copied (unless it is stored in BER segments). Raises SignatureException
    // "000-SE" without content, and PkcsException as fromDer() of the content would.
    Pkcs7 encapsulatedEnvelope() const;
    // The digest by `algorithm` of the encapsulated content, else of `detachedContent`; none without
    // either. The encapsulated content is read in place and hashed once per algorithm for this envelope
    // and its copies, however many signers ask.
    std::optional<QByteArray> contentDigest(
        HashAlgorithm algorithm, const std::optional<QByteArray>& detachedContent = std::nullopt) const;
    // The certificate of this envelope that the signer's identifier names (issuer and serial number, or
    // subject key identifier); none when the envelope does not carry it.
    std::optional<X509> signerCertificate(const Pkcs7SignerInfo& signer) const;

    // Checks one signer of this envelope and records the outcome on it:
    //  - the signer's certificate is the one its identifier names, never another certificate that happens
    //    to verify;
    //  - with signed attributes, their messageDigest must equal the digest of the content (the
    //    encapsulated content, else `detachedContent`), and the signature is checked over the attributes;
    //    without them, the signature is checked over the digest of the content (RFC 5652);
    //  - a chain from that certificate to `trusted` through the envelope's certificates must exist. This
    //    is a local structural check, not trust: the status of the certificate is asked remotely.
    // Signature algorithms other than RSA PKCS#1 v1.5 (and digests the model does not know) are not
    // checked: the outcome is notVerified. A signature that does not hold gives failed. Errors raise
    // SignatureException "001-SE" (not SignedData) or "003-SE" (with the text of the failure).
    SignerVerdict verifySignerInfo(Pkcs7SignerInfo& signer, const std::vector<X509>& trusted,
                                   const std::optional<QByteArray>& detachedContent = std::nullopt) const;

    QByteArray toDer() const { return _contentInfo.toDer(); }
    QString toString() const;

private:
    // The OCTET STRING of the encapsulated content; none for a detached signature.
    std::optional<Asn1Object> encapsulatedContentObject() const;

    Asn1Object _contentInfo;
    Asn1Object _signedData;
    std::optional<Asn1Object> _certificates;
    std::optional<Asn1Object> _crls;
    std::optional<Asn1Object> _signerInfos;
    // Digests of the encapsulated content by algorithm, shared by the copies of this envelope.
    std::shared_ptr<std::map<HashAlgorithm, QByteArray>> _contentDigests;
};

}  // namespace velmora
