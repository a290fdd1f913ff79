// CMS SignedData reader and signer check.
#include "signatures/cms/pkcs7.h"

#include <QStringList>

#include "signatures/asn1/der_writer.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// The signedData content type; the constructor and `verifySignerInfo` both compare against it.
const char* const kSignedData = "1.2.840.113549.1.7.2";

// Identical DER settles most of the work cheaply. Otherwise the names match when their attribute
// types and texts agree pair by pair in the same order, so a value can match although the two
// names store it in different string types.
bool sameName(const Asn1Object& a, const Asn1Object& b) {
    if (a.toDer() == b.toDer()) return true;
    std::vector<std::pair<QString, QString>> left;
    std::vector<std::pair<QString, QString>> right;
    for (const NamePair& pair : NamePairs(a))
        left.emplace_back(pair.type.dotted(), Pkcs::asn1ToString(pair.value));
    for (const NamePair& pair : NamePairs(b))
        right.emplace_back(pair.type.dotted(), Pkcs::asn1ToString(pair.value));
    return left == right;
}

// The first line stays as it is because the caller puts it after a bullet. With "    - " as the
// bullet, 6 blanks line the other lines up under its text.
QString indentFollowing(const QString& text, int blanks) {
    return text.split(QLatin1Char('\n')).join(QLatin1Char('\n') + QString(blanks, QLatin1Char(' ')));
}

SignatureException checkFailure(const QString& message) {
    return SignatureException(QStringLiteral("003-SE"), message);
}

}  // namespace

Pkcs7 Pkcs7::fromDer(const QByteArray& bytes) {
    return Pkcs7(Asn1Object::parse(bytes, asn1tag::sequence));
}

Pkcs7 Pkcs7::fromBytes(const QByteArray& bytes) {
    return fromDer(envelopeDer(bytes));
}

// Accepts raw DER, PEM and bare base64. Input that is none of these comes back unchanged, so that
// the ASN.1 reader reports the error on the bytes the caller gave.
QByteArray Pkcs7::envelopeDer(const QByteArray& bytes) {
    // 0x30 is the SEQUENCE tag. Base64 of data starting with 0x30 starts with "M", so encoded
    // envelopes do not take this exit.
    if (bytes.isEmpty() || bytes.at(0) == '\x30') return bytes;
    QByteArray text = bytes;
    const qsizetype begin = text.indexOf("-----BEGIN");
    if (begin >= 0) {
        const qsizetype bodyStart = text.indexOf('\n', begin);
        const qsizetype end = text.indexOf("-----END", begin);
        // A missing END line gives -1, which is also below `bodyStart`, so this one comparison
        // covers both a missing and a misplaced end.
        if (bodyStart < 0 || end < bodyStart) return bytes;
        text = text.mid(bodyStart + 1, end - bodyStart - 1);
    }
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/' || c == '=';
        if (!base64) return bytes;
        compact.append(c);
    }
    // Strict decoding refuses wrong padding or length instead of returning a shortened envelope.
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.at(0) != '\x30') return bytes;
    return decoded.decoded;
}

namespace {
// The SignedData inside the ContentInfo's [0] wrapper.
const Asn1Object& signedDataOf(const Asn1Object& contentInfo) {
    // The result refers to an element kept by `contentInfo`, so it must be copied or used while
    // that object's elements live.
    contentInfo.expect(asn1tag::sequence);
    const Asn1Object& wrapper = contentInfo.at(1);
    if (!wrapper.isContext(0))
        throw PkcsException(PkcsException::Kind::asn1,
                            QStringLiteral("Wrong ASN.1 type: expected [0], found ") + wrapper.kindName());
    return wrapper.at(0, asn1tag::sequence);
}
}  // namespace

// `_signedData` is read from the member `_contentInfo`, since the parameter has been moved from by
// then; `_contentInfo` must therefore be declared first in the class. `_shared` holds the
// certificate list and content digests that const methods fill on first use.
Pkcs7::Pkcs7(Asn1Object contentInfo)
    : _contentInfo(std::move(contentInfo)),
      _signedData(signedDataOf(_contentInfo)),
      _shared(std::make_shared<Shared>()) {
    const auto& elements = _signedData.elements();
    // Elements 0 to 2 have fixed places; the rest are optional and told apart by tag. Starting at
    // 3 matters because the digest algorithms at index 1 are a SET too and would be taken for the
    // signer infos. If a tag repeats, the last one wins.
    for (size_t i = 3; i < elements.size(); ++i) {
        const Asn1Object& element = elements[i];
        if (element.tagByte() == 0xa0)
            _certificates = element;
        else if (element.tagByte() == 0xa1)
            _crls = element;
        else if (element.isSet())
            _signerInfos = element;
    }
    // Runs after `signedDataOf`, so a message without a [0] wrapper around a SEQUENCE fails
    // earlier, with an asn1 error rather than an unsupported one.
    const ObjectIdentifier type = contentType();
    if (type != kSignedData)
        throw PkcsException(PkcsException::Kind::unsupported,
                            QStringLiteral("Not a Pkcs7 signature message (") + type.dotted() + ")");
}

std::vector<ObjectIdentifier> Pkcs7::digestAlgorithms() const {
    std::vector<ObjectIdentifier> list;
    // Only the identifier of each algorithm is read; its parameters are ignored.
    for (const Asn1Object& algorithm : _signedData.at(1, asn1tag::set).elements())
        list.push_back(algorithm.expect(asn1tag::sequence).at(0).toOid());
    return list;
}

// The returned reference points into `_shared` and must not outlive it. An envelope without a
// certificates field yields an empty list, which is kept as well.
const std::vector<X509>& Pkcs7::certificateList() const {
    if (!_shared->certificates) {
        // Kept only when every certificate reads: a malformed one raises at each reading.
        std::vector<X509> list;
        if (_certificates)
            for (const Asn1Object& certificate : _certificates->elements()) list.emplace_back(certificate);
        _shared->certificates = std::move(list);
    }
    return *_shared->certificates;
}

std::vector<CertificateRevocationList> Pkcs7::crls() const {
    std::vector<CertificateRevocationList> list;
    if (_crls)
        for (const Asn1Object& crl : _crls->elements()) list.emplace_back(crl);
    return list;
}

// Builds new signer objects at each call, so a caller that wants to read a verdict should keep the
// object it passed to `verifySignerInfo`. Without a signer SET the list is empty.
std::vector<Pkcs7SignerInfo> Pkcs7::signersInfo() const {
    std::vector<Pkcs7SignerInfo> list;
    if (_signerInfos)
        for (const Asn1Object& signer : _signerInfos->elements()) list.emplace_back(signer);
    return list;
}

// No value means a detached signature: the content info names a type but carries no second
// element. Otherwise the OCTET STRING is returned, whether it stands directly in the content info
// or inside a constructed [0].
std::optional<Asn1Object> Pkcs7::encapsulatedContentObject() const {
    const Asn1Object& info = _signedData.at(2, asn1tag::sequence);
    if (info.size() < 2) return std::nullopt;
    const Asn1Object& content = info.at(1);
    if (content.isUniversal(asn1tag::octetString)) return content.expect(asn1tag::octetString);
    if (content.tagClass() != Asn1Object::TagClass::universal) {
        // 160 is 0xA0, the constructed [0]. A primitive [0] has identifier 0x80 and is refused
        // here as tag 128.
        if (content.tagByte() != 0xa0)
            throw PkcsException(
                PkcsException::Kind::asn1,
                QStringLiteral("Unexpected tag ") + QString::number(content.tagByte()) + " (expecting 160)");
        return content.at(0, asn1tag::octetString);
    }
    throw PkcsException(PkcsException::Kind::asn1,
                        QStringLiteral("Invalid content element type: ") + content.kindName());
}

std::optional<QByteArray> Pkcs7::encapsulatedContent() const {
    const std::optional<Asn1Object> content = encapsulatedContentObject();
    if (!content) return std::nullopt;
    return content->toOctets();
}

Pkcs7 Pkcs7::encapsulatedEnvelope() const {
    const std::optional<Asn1Object> content = encapsulatedContentObject();
    if (!content)
        throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Envelope without content"));
    // Segments of a BER string must be joined first; a DER string is read where it lies.
    if (content->isConstructed()) return fromDer(content->toOctets());
    return Pkcs7(content->innerObject().expect(asn1tag::sequence));
}

namespace {
// Feeds the bytes of an OCTET STRING to `digest` where they lie: a constructed (BER) string gives its
// segments in order.
void addOctets(Digest& digest, const Asn1Object& octets) {
    // Checked again for every segment, so an element of another type within a constructed string
    // raises instead of being hashed. The recursion is bounded because the reader refuses nesting
    // beyond `kMaxDepth`.
    octets.expect(asn1tag::octetString);
    if (!octets.isConstructed()) {
        digest.update(octets.contentView());
        return;
    }
    for (const Asn1Object& segment : octets.elements()) addOctets(digest, segment);
}
}  // namespace

// Encapsulated content takes precedence over `detachedContent`, and with neither there is no
// digest. Detached content is hashed anew at each call: the cache is keyed by algorithm alone and
// could not tell one caller's bytes from another's.
std::optional<QByteArray> Pkcs7::contentDigest(HashAlgorithm algorithm,
                                               const std::optional<QByteArray>& detachedContent) const {
    const std::optional<Asn1Object> content = encapsulatedContentObject();
    if (!content)
        return detachedContent ? std::optional(Pkcs::digest(algorithm, *detachedContent)) : std::nullopt;
    const auto known = _shared->contentDigests.find(algorithm);
    if (known != _shared->contentDigests.end()) return known->second;
    Digest digest(algorithm);
    addOctets(digest, *content);
    // Stored only once the whole content has been hashed, so an exception in `addOctets` leaves no
    // partial digest behind.
    return _shared->contentDigests.emplace(algorithm, digest.finish()).first->second;
}

std::optional<X509> Pkcs7::signerCertificate(const Pkcs7SignerInfo& signer) const {
    const std::optional<QByteArray> keyIdentifier = signer.subjectKeyIdentifier();
    // In CMS, a version 1 signer is named by issuer and serial. A signer with neither a key
    // identifier nor version 1 cannot be matched, and the result is empty.
    const bool byIssuerAndSerial = !keyIdentifier && signer.version() == 1;
    if (!keyIdentifier && !byIssuerAndSerial) return std::nullopt;
    // The signer's serial is read once for the whole list; when it does not read, no certificate is the
    // signer's.
    std::optional<BigInteger> serial;
    if (byIssuerAndSerial) {
        try {
            serial = signer.serial();
        } catch (const PkcsException&) {
            return std::nullopt;
        }
    }
    for (const X509& certificate : certificateList()) {
        try {
            if (keyIdentifier) {
                // The first match in stored order is returned. In the other branch `serial` always
                // has a value, as a failed read returned above, and it is compared first because
                // comparing names may mean encoding both.
                if (certificate.subjectKeyIdentifier() == keyIdentifier) return certificate;
            } else if (certificate.serialNumber() == *serial &&
                       sameName(certificate.issuerName(), signer.issuerName())) {
                return certificate;
            }
        } catch (const PkcsException&) {
            // A malformed certificate of the list is not the signer's.
        }
    }
    return std::nullopt;
}

// Fetches the bytes on first use only, since content that is merely hashed may never need them.
// The view points into `_bytes`, which must stay unchanged while the parts are in use.
const std::vector<QByteArrayView>& SignedContent::parts() {
    if (!_partsKnown) {
        _bytes = _bytesOf();
        _parts = {QByteArrayView(_bytes)};
        _partsKnown = true;
    }
    return _parts;
}

const QByteArray& SignedContent::digest(HashAlgorithm algorithm) {
    auto known = _digests.find(algorithm);
    if (known == _digests.end()) {
        // With `_digestOf` the hash comes from the callback and the content bytes are not fetched.
        // The other branch reads `_parts` directly, not through `parts()`, so an object without
        // the callback must already hold its parts.
        if (_digestOf) {
            known = _digests.emplace(algorithm, _digestOf(algorithm)).first;
        } else {
            Digest digest(algorithm);
            for (const QByteArrayView part : _parts) digest.update(part);
            known = _digests.emplace(algorithm, digest.finish()).first;
        }
    }
    return known->second;
}

// With signed attributes, the content is tied in by its messageDigest and the signature is checked
// over the attributes; without them, the signature covers the content itself. A null `content`
// means there is none to compare. The chain is not examined here, and `found` is written only once
// the certificate lookup is reached.
SignerVerdict Pkcs7::checkSigner(const Pkcs7SignerInfo& signer, SignedContent* content,
                                 std::optional<X509>* found) const {
    const ObjectIdentifier digestAlgorithm = signer.digestAlgorithmId();
    std::optional<HashAlgorithm> algorithm;
    try {
        algorithm = signer.digestAlgorithm();
    } catch (const PkcsException& e) {
        // An unimplemented digest algorithm leaves `algorithm` empty and the check goes on, but
        // with content present the result can then be at best notVerified when there are signed
        // attributes. Other errors propagate.
        if (e.kind() != PkcsException::Kind::notImplemented) throw;
    }

    std::optional<QByteArray> contentDigest;
    if (content && algorithm) contentDigest = content->digest(*algorithm);
    QByteArray signedAttributes;
    if (const auto& attributes = signer.signedAttributesElement()) {
        const std::optional<QByteArray> messageDigest = signer.messageDigest();
        if (!messageDigest)
            throw PkcsException(PkcsException::Kind::invalid,
                                QStringLiteral("Signed attributes without message digest"));
        // A mismatch settles the verdict before any certificate is looked up. When no content
        // digest could be computed the comparison is skipped, and the end of the method accounts
        // for that.
        if (contentDigest && !Pkcs::listEquality(*messageDigest, *contentDigest))
            return SignerVerdict::failed;
        // The signature covers the attributes encoded as a SET (the [0] tag replaced), in stored order.
        std::vector<QByteArray> members;
        for (const Asn1Object& attribute : attributes->elements()) members.push_back(attribute.toDer());
        signedAttributes = DerWriter::set(members);
    } else if (!content) {
        // With neither attributes nor content there is nothing the signature could be checked
        // over. Returning here also guarantees that `content` is not null where its parts are read
        // below.
        return SignerVerdict::notVerified;
    }

    const std::optional<X509> certificate = signerCertificate(signer);
    if (found) *found = certificate;
    if (!certificate)
        throw PkcsException(PkcsException::Kind::invalid, QStringLiteral("Signer certificate not found"));
    // `content->parts()` is evaluated only for a signer without signed attributes, so other
    // signers do not cause the content bytes to be fetched.
    const SignatureCheck check =
        signer.signedAttributesElement()
            ? certificate->checkSignature(signer.signatureAlgorithm(), digestAlgorithm, signer.signature(),
                                          {QByteArrayView(signedAttributes)})
            : certificate->checkSignature(signer.signatureAlgorithm(), digestAlgorithm, signer.signature(),
                                          content->parts(), contentDigest);
    if (check == SignatureCheck::fails) return SignerVerdict::failed;
    // A signature OpenSSL cannot check, or attributes whose content digest could not be compared.
    if (check == SignatureCheck::unsupported ||
        (content && !contentDigest && signer.signedAttributesElement()))
        return SignerVerdict::notVerified;
    // Also reached with signed attributes and no content at all; `verifySignerInfo` lowers that
    // case to notVerified after checking the chain.
    return SignerVerdict::verified;
}

// Checks the signature first, then the chain, and records the outcome in `signer`. A PkcsException
// raised on the way is turned into a SignatureException with code 003-SE. The type check comes
// before the try block, so its exception leaves the signer's verdict untouched.
SignerVerdict Pkcs7::verifySignerInfo(Pkcs7SignerInfo& signer, const std::vector<X509>& trusted,
                                      const std::optional<QByteArray>& detachedContent) const {
    const ObjectIdentifier type = contentType();
    if (type != kSignedData)
        throw SignatureException(QStringLiteral("001-SE"),
                                 QStringLiteral("Invalid Pkcs7 message type: ") + type.dotted());
    const auto conclude = [&](SignerVerdict verdict) {
        signer.setVerdict(verdict);
        return verdict;
    };
    try {
        // The encapsulated content is read in place and hashed once per algorithm for this envelope (see
        // contentDigest); its bytes are copied only for a signature over the content with another hash.
        std::optional<SignedContent> content;
        // The condition ensures that `contentDigest` has something to hash, which makes
        // dereferencing its result in the callback valid. Both callbacks capture by reference, so
        // `content` must not outlive this call.
        if (encapsulatedContentObject() || detachedContent)
            content.emplace(
                [&](HashAlgorithm algorithm) { return *contentDigest(algorithm, detachedContent); },
                [&] { return encapsulatedContent().value_or(detachedContent.value_or(QByteArray())); });
        // The signer's certificate is looked up once, for the signature and for the chain.
        std::optional<X509> certificate;
        const SignerVerdict verdict = checkSigner(signer, content ? &*content : nullptr, &certificate);
        // Beyond this point `certificate` has a value, because `checkSigner` returns verified only
        // after finding it. Any other verdict skips the chain check.
        if (verdict != SignerVerdict::verified) return conclude(verdict);
        // The return value is not used, so a chain problem stops verification only by an
        // exception, which the handlers below record as failed.
        certificate->verifyChain(certificateList(), trusted);
        // Attributes that hold without the content they describe do not show the content intact.
        return conclude(content ? SignerVerdict::verified : SignerVerdict::notVerified);
    } catch (const PkcsException& e) {
        // The verdict is set before throwing, so a caller that catches the exception still finds
        // the signer marked as failed.
        signer.setVerdict(SignerVerdict::failed);
        throw checkFailure(e.message());
    } catch (const SignatureException&) {
        signer.setVerdict(SignerVerdict::failed);
        throw;
    }
}

// Reads the algorithms, content, certificates and signers in full, so a malformed part raises here
// instead of being left out of the text. Revocation lists are not printed.
QString Pkcs7::toString() const {
    QStringList lines;
    lines << QStringLiteral("Pkcs7");
    lines << QStringLiteral("  Content Type: ") + contentType().name();
    lines << QStringLiteral("  Version: ") + QString::number(version());
    lines << QStringLiteral("  Algorithms:");
    for (const ObjectIdentifier& algorithm : digestAlgorithms())
        lines << QStringLiteral("    - ") + algorithm.name();
    lines << QStringLiteral("  Content:");
    lines << QStringLiteral("    Type: ") + eContentType().name();
    lines << QStringLiteral("    Value: ") + Pkcs::toHex(encapsulatedContent());
    lines << QStringLiteral("  Certificates:");
    for (const X509& certificate : certificates())
        lines << QStringLiteral("    - ") + indentFollowing(certificate.toString(), 6);
    lines << QStringLiteral("  Signer Infos:");
    for (const Pkcs7SignerInfo& signer : signersInfo())
        lines << QStringLiteral("    - ") + indentFollowing(signer.toString(), 6);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmora
