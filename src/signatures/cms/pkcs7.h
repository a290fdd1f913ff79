// A CMS (PKCS#7) ContentInfo holding SignedData: the envelope of a .p7m file and of a PDF signature's
// /Contents. The parsed tree is kept and elements are read by position when asked; every list is built
// anew at each reading, except the certificates, read once and shared by the copies of the envelope (a
// check of many signers looks them up for each signer).
#pragma once

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "signatures/asn1/asn1_object.h"
#include "signatures/cms/pkcs7_signer_info.h"
#include "signatures/x509/crl.h"
#include "signatures/x509/x509.h"

namespace velmora {

// The bytes a signer's messageDigest and signature are checked against: one or more parts in order (an
// envelope's content, or the signed byte ranges of a PDF). Each digest algorithm runs over them once,
// however many signers ask. The parts must outlive the object. Content kept elsewhere (an envelope's
// encapsulated content, with its own digests) gives its digests and, only when a signature over the
// content itself needs them, its bytes through functions.
class SignedContent {
public:
    explicit SignedContent(std::vector<QByteArrayView> parts) : _parts(std::move(parts)), _partsKnown(true) {}
    SignedContent(std::function<QByteArray(HashAlgorithm)> digest, std::function<QByteArray()> bytes)
        : _digestOf(std::move(digest)), _bytesOf(std::move(bytes)) {}
    // The parts as they stand, their digests from `digest` (which may have them already).
    SignedContent(std::vector<QByteArrayView> parts, std::function<QByteArray(HashAlgorithm)> digest)
        : _parts(std::move(parts)), _partsKnown(true), _digestOf(std::move(digest)) {}

    const std::vector<QByteArrayView>& parts();
    const QByteArray& digest(HashAlgorithm algorithm);

private:
    std::vector<QByteArrayView> _parts;
    bool _partsKnown = false;
    QByteArray _bytes;
    std::function<QByteArray(HashAlgorithm)> _digestOf;
    std::function<QByteArray()> _bytesOf;
    std::map<HashAlgorithm, QByteArray> _digests;
};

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
    std::vector<X509> certificates() const { return certificateList(); }
    // The certificates as read once for this envelope and its copies (their digests and keys kept).
    const std::vector<X509>& certificateList() const;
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

    // The signature check of one signer over `content` (none: the content is not at hand), without
    // recording it on the signer:
    //  - with signed attributes, their messageDigest must equal the digest of the content, whatever the
    //    signature algorithm, and the signature is checked over the attributes; without them, the
    //    signature is checked over the content itself (RFC 5652);
    //  - the signer's certificate is the one its identifier names, never another certificate that happens
    //    to verify, and the signature is checked with its key through OpenSSL (RSA PKCS#1 v1.5, RSASSA-PSS,
    //    ECDSA, DSA, EdDSA).
    // notVerified when OpenSSL cannot check the algorithms or the digest algorithm is not one the model
    // knows (and no digest could be compared). Throws PkcsException for a malformed signer and
    // "Signer certificate not found" when the envelope does not carry the signer's certificate.
    SignerVerdict checkSigner(const Pkcs7SignerInfo& signer, SignedContent* content) const {
        return checkSigner(signer, content, nullptr);
    }

    // Checks one signer of this envelope and records the outcome on it: `checkSigner` over the
    // encapsulated content (else `detachedContent`), then a chain from the signer's certificate to
    // `trusted` through the envelope's certificates must exist. This is a local structural check, not
    // trust: the status of the certificate is asked remotely. Attributes that hold without the content
    // they describe give notVerified. Errors raise SignatureException "001-SE" (not SignedData) or
    // "003-SE" (with the text of the failure).
    SignerVerdict verifySignerInfo(Pkcs7SignerInfo& signer, const std::vector<X509>& trusted,
                                   const std::optional<QByteArray>& detachedContent = std::nullopt) const;

    QByteArray toDer() const { return _contentInfo.toDer(); }
    QString toString() const;

private:
    // As checkSigner; the signer's certificate, once looked up, is left in `found` when given.
    SignerVerdict checkSigner(const Pkcs7SignerInfo& signer, SignedContent* content,
                              std::optional<X509>* found) const;
    // The OCTET STRING of the encapsulated content; none for a detached signature.
    std::optional<Asn1Object> encapsulatedContentObject() const;

    Asn1Object _contentInfo;
    Asn1Object _signedData;
    std::optional<Asn1Object> _certificates;
    std::optional<Asn1Object> _crls;
    std::optional<Asn1Object> _signerInfos;
    // What is read once for this envelope and shared by its copies: the digests of the encapsulated
    // content by algorithm, and the certificates.
    struct Shared {
        std::map<HashAlgorithm, QByteArray> contentDigests;
        std::optional<std::vector<X509>> certificates;
    };
    std::shared_ptr<Shared> _shared;
};

}  // namespace velmora
