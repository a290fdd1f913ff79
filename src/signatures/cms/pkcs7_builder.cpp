// CMS SignedData builder.
#include "signatures/cms/pkcs7_builder.h"

#include "signatures/asn1/der_writer.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {
// Serialises a SignedData envelope by hand from the collected pieces. Signers are gathered first
// as encoded bytes, in two lists that grow together; build() then works from the innermost element
// outwards, since each header needs the length of what it encloses, and finally joins the pieces
// and parses the result. build() leaves the builder unchanged, so it can be called again after
// more is added.
const ObjectIdentifier kData(QStringLiteral("1.2.840.113549.1.7.1"));
const ObjectIdentifier kSignedDataOid(QStringLiteral("1.2.840.113549.1.7.2"));

// The identifier octet and the length octets of an element whose content is `contentLength` bytes.
QByteArray header(quint8 identifier, qsizetype contentLength) {
    return static_cast<char>(identifier) + DerWriter::length(contentLength);
}

}  // namespace

Pkcs7Builder::Pkcs7Builder() = default;

// Empty bytes still count as content: build() then writes 04 00 inside A0 02, whereas without this
// call it writes no [0] element.
void Pkcs7Builder::setContent(const QByteArray& bytes) {
    _content = bytes;
}

void Pkcs7Builder::addSignerInfoSet(const Asn1Object& signerInfos) {
    signerInfos.expect(asn1tag::set);
    for (const Asn1Object& member : signerInfos.elements()) {
        // Parsing the member and reading its algorithm come before both appends, so a malformed
        // member throws without leaving one list longer than the other. Members before it stay
        // added.
        const Pkcs7SignerInfo signer(member);
        const QByteArray algorithm =
            DerWriter::sequence({DerWriter::objectIdentifier(signer.digestAlgorithmId())});
        _signerInfos.push_back(member.toDer());
        _digestAlgorithms.push_back(algorithm);
    }
}

Pkcs7 Pkcs7Builder::build() const {
    // Everything of the SignedData but the content is small: it is written as parts, and only the headers
    // around the content are computed from its length.
    const QByteArray dataType = DerWriter::objectIdentifier(kData);
    QByteArray octetsHeader;
    QByteArray explicitHeader;
    qsizetype contentInfoLength = dataType.size();
    // For 200 bytes of content, octetsHeader is 04 81 C8, octetsLength 203 and explicitHeader A0
    // 81 CB; with the 11 bytes of dataType, contentInfoLength is 217. Without content both headers
    // stay empty and add nothing to the output.
    if (_content) {
        octetsHeader = header(0x04, _content->size());
        const qsizetype octetsLength = octetsHeader.size() + _content->size();
        explicitHeader = header(0xa0, octetsLength);
        contentInfoLength += explicitHeader.size() + octetsLength;
    }
    const QByteArray contentInfoHeader = header(0x30, contentInfoLength);

    const QByteArray before = DerWriter::integer(1) + DerWriter::set(_digestAlgorithms);
    QByteArray after;
    // The field is optional, so an empty list is left out. The [0] tag stands in place of the SET
    // tag, which is why the certificates are joined directly with no SET around them.
    if (!certificates.empty()) {
        QByteArray list;
        for (const X509& certificate : certificates) list.append(certificate.der());
        after.append(DerWriter::contextConstructed(0, list));
    }
    if (!crls.empty()) {
        QByteArray list;
        for (const CertificateRevocationList& crl : crls) list.append(crl.der());
        after.append(DerWriter::contextConstructed(1, list));
    }
    // Unlike the two lists above, signerInfos is a mandatory field and is written even with no
    // signers.
    after.append(DerWriter::set(_signerInfos));

    // contentInfoLength already counts the content bytes but not its own header, hence the
    // separate term.
    const qsizetype signedDataLength =
        before.size() + contentInfoHeader.size() + contentInfoLength + after.size();
    const QByteArray signedDataHeader = header(0x30, signedDataLength);
    const qsizetype wrapperLength = signedDataHeader.size() + signedDataLength;
    const QByteArray wrapperHeader = header(0xa0, wrapperLength);
    const QByteArray signedDataType = DerWriter::objectIdentifier(kSignedDataOid);
    const qsizetype outerLength = signedDataType.size() + wrapperHeader.size() + wrapperLength;
    const QByteArray outerHeader = header(0x30, outerLength);

    const std::vector<QByteArray> parts{outerHeader,      signedDataType, wrapperHeader,
                                        signedDataHeader, before,         contentInfoHeader,
                                        dataType,         explicitHeader, octetsHeader};
    QByteArray out;
    out.reserve(outerHeader.size() + outerLength);
    for (const QByteArray& part : parts) out.append(part);
    if (_content) out.append(*_content);
    out.append(after);
    Q_ASSERT(out.size() == outerHeader.size() + outerLength);
    return Pkcs7(Asn1Object::parse(out));
}

}  // namespace velmora
