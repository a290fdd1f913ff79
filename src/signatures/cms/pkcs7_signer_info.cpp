// SignerInfo view.
#include "signatures/cms/pkcs7_signer_info.h"

#include <QStringList>

#include "signatures/cms/signature_exception.h"
#include "signatures/x509/x509_tbs.h"

namespace velmora {

namespace {

// Reads the fields of a SignerInfo from its parsed tree. The constructor sorts out the elements
// whose position varies and refuses a signer lacking a signature algorithm or signature; the
// accessors then decode on each call, so a malformed version, identifier or digest algorithm shows
// up only when it is asked for. The version decides how the signer's identifier is read, and the
// lookups of single signed attributes share one search.
const char* const kSigningTime = "1.2.840.113549.1.9.5";
const char* const kMessageDigest = "1.2.840.113549.1.9.4";

void appendAttributeLines(QStringList& lines, const std::vector<Pkcs7Attribute>& attributes) {
    for (const Pkcs7Attribute& attribute : attributes) {
        QStringList values;
        for (const Asn1Object& value : attribute.values) values << Pkcs::asn1ToString(value);
        lines << QStringLiteral("    ") + attribute.type.name() + ": " + values.join(QStringLiteral(", "));
    }
}

}  // namespace

// The tag of `list` itself is not checked, because implicit tagging replaces the SET tag with [0]
// or [1]. One malformed attribute makes the whole call throw.
std::vector<Pkcs7Attribute> readAttributes(const Asn1Object& list) {
    std::vector<Pkcs7Attribute> attributes;
    for (const Asn1Object& attribute : list.elements()) {
        attribute.expect(asn1tag::sequence);
        attributes.push_back(
            Pkcs7Attribute{attribute.at(0).toOid(), attribute.at(1, asn1tag::set).elements()});
    }
    return attributes;
}

Pkcs7SignerInfo::Pkcs7SignerInfo(Asn1Object signerInfo) : _signerInfo(std::move(signerInfo)) {
    _signerInfo.expect(asn1tag::sequence);
    const auto& elements = _signerInfo.elements();
    // Version, signer identifier and digest algorithm hold positions 0 to 2; starting at 3 keeps
    // the latter two, which can also be SEQUENCEs, from being taken for the signature algorithm.
    // Later positions shift with the optional attributes: the signature algorithm is at 4 when [0]
    // is present and at 3 when it is not, so elements are told apart by tag.
    for (size_t i = 3; i < elements.size(); ++i) {
        const Asn1Object& element = elements[i];
        if (element.tagByte() == 0xa0)
            _signedAttributes = element;
        else if (element.tagByte() == 0xa1)
            _unsignedAttributes = element;
        else if (element.isSequence())
            _signatureAlgorithm = element;
        else if (element.isUniversal(asn1tag::octetString))
            _signature = element;
    }
    // These two checks let signatureAlgorithm(), signatureAlgorithmId() and signature()
    // dereference their optionals without testing them.
    if (!_signatureAlgorithm)
        throw PkcsException(PkcsException::Kind::asn1,
                            QStringLiteral("SignerInfo without signature algorithm"));
    if (!_signature)
        throw PkcsException(PkcsException::Kind::asn1, QStringLiteral("SignerInfo without signature"));
}

int Pkcs7SignerInfo::version() const {
    return _signerInfo.at(0).toInt();
}

BigInteger Pkcs7SignerInfo::serial() const {
    // Returning early keeps the SEQUENCE access below from throwing on a [0] identifier, so
    // toString() can print a serial of 0 for such a signer.
    if (version() != 1) return BigInteger();
    return _signerInfo.at(1, asn1tag::sequence).at(1).toInteger();
}

const Asn1Object& Pkcs7SignerInfo::issuerName() const {
    return _signerInfo.at(1, asn1tag::sequence).at(0, asn1tag::sequence);
}

std::optional<QByteArray> Pkcs7SignerInfo::subjectKeyIdentifier() const {
    const Asn1Object& sid = _signerInfo.at(1);
    if (version() != 3 || !sid.isContext(0)) return std::nullopt;
    // Accepts both encodings of [0]: in 80 14 followed by 20 bytes, the content is the identifier
    // itself; in A0 16 04 14 followed by 20 bytes, it is inside a nested OCTET STRING.
    return sid.isConstructed() ? sid.at(0, asn1tag::octetString).toOctets() : sid.content();
}

// Identifier bytes 0A FF give "ski:0aff". The result is empty when the version and the form of the
// identifier fit neither case, so callers must not treat an empty key as a match.
QString Pkcs7SignerInfo::signerKey() const {
    if (const auto ski = subjectKeyIdentifier())
        return QStringLiteral("ski:") + QString::fromLatin1(ski->toHex());
    if (version() == 1) return issuerSerialKey(issuerName(), serial());
    return {};
}

ObjectIdentifier Pkcs7SignerInfo::digestAlgorithmId() const {
    return _signerInfo.at(2, asn1tag::sequence).at(0).toOid();
}

HashAlgorithm Pkcs7SignerInfo::digestAlgorithm() const {
    return Pkcs::commonDigestAlgorithm(digestAlgorithmId());
}

ObjectIdentifier Pkcs7SignerInfo::signatureAlgorithmId() const {
    return _signatureAlgorithm->at(0).toOid();
}

QByteArray Pkcs7SignerInfo::signature() const {
    return _signature->toOctets();
}

// An absent element and one with no attributes both give an empty list; signedAttributesElement()
// tells them apart.
std::vector<Pkcs7Attribute> Pkcs7SignerInfo::signedAttributes() const {
    return _signedAttributes ? readAttributes(*_signedAttributes) : std::vector<Pkcs7Attribute>{};
}

std::vector<Pkcs7Attribute> Pkcs7SignerInfo::unsignedAttributes() const {
    return _unsignedAttributes ? readAttributes(*_unsignedAttributes) : std::vector<Pkcs7Attribute>{};
}

std::optional<Asn1Object> Pkcs7SignerInfo::firstSignedValue(const char* type) const {
    if (!_signedAttributes) return std::nullopt;
    for (const Asn1Object& attribute : _signedAttributes->elements()) {
        // Only attributes up to the match are examined, so a malformed one throws here if it comes
        // earlier and goes unnoticed if it comes later.
        attribute.expect(asn1tag::sequence);
        if (attribute.at(0).toOid() != type) continue;
        const Asn1Object& values = attribute.at(1, asn1tag::set);
        // An empty value SET ends the search as if the attribute were absent; a later attribute of
        // the same type is not tried.
        if (values.size() == 0) return std::nullopt;
        return values.at(0);
    }
    return std::nullopt;
}

std::optional<QDateTime> Pkcs7SignerInfo::signingTime() const {
    // The try also covers the search, so a malformed attribute ahead of the signing time gives
    // none as well.
    try {
        const auto value = firstSignedValue(kSigningTime);
        if (!value) return std::nullopt;
        return value->toTime();
    } catch (const PkcsException&) {
        return std::nullopt;
    }
}

// Errors are passed on here, unlike in signingTime(): a malformed value must not look like a
// missing digest to the caller.
std::optional<QByteArray> Pkcs7SignerInfo::messageDigest() const {
    const auto value = firstSignedValue(kMessageDigest);
    if (!value) return std::nullopt;
    return value->toOctets();
}

QString Pkcs7SignerInfo::toString() const {
    QStringList lines;
    lines << QStringLiteral("Pkcs7SignerInfo");
    lines << QStringLiteral("  Version: ") + QString::number(version());
    lines << QStringLiteral("  Issuer");
    // issuer() requires the issuer-and-serial form and would throw for a key identifier, so for
    // other versions the heading stays without lines.
    if (version() == 1)
        for (const NamePair& pair : issuer())
            lines << QStringLiteral("    ") + pair.type.name() + ": " + Pkcs::asn1ToString(pair.value);
    lines << QStringLiteral("  Serial: ") + serial().toDecimal();
    lines << QStringLiteral("  Digest Algorithm: ") + digestAlgorithmId().name();
    lines << QStringLiteral("  Signed Attributes:");
    appendAttributeLines(lines, signedAttributes());
    lines << QStringLiteral("  Signature Algorithm: ") + signatureAlgorithmId().name();
    lines << QStringLiteral("  Signature: ") + Pkcs::toHex(signature());
    lines << QStringLiteral("  Non-signed Attributes:");
    appendAttributeLines(lines, unsignedAttributes());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmora
