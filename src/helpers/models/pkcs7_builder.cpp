// CMS SignedData builder.
#include "helpers/models/pkcs7_builder.h"

#include "helpers/models/der_writer.h"
#include "helpers/models/signature_exception.h"

namespace velmora {

namespace {
// Assembles a SignedData envelope from the content, certificates, revocation lists and signer
// infos gathered beforehand, then parses the bytes into a Pkcs7. Without setContent() the inner
// ContentInfo only names the data type, as a detached signature needs. build() changes nothing in
// the builder, so it can be called again after more has been added.
const ObjectIdentifier kData(QStringLiteral("1.2.840.113549.1.7.1"));
const ObjectIdentifier kSignedData(QStringLiteral("1.2.840.113549.1.7.2"));
}  // namespace

Pkcs7Builder::Pkcs7Builder() : _contentInfo(DerWriter::sequence({DerWriter::objectIdentifier(kData)})) {}

void Pkcs7Builder::setContent(const QByteArray& bytes) {
    _contentInfo = DerWriter::sequence({DerWriter::objectIdentifier(kData),
                                        DerWriter::contextConstructed(0, DerWriter::octetString(bytes))});
}

void Pkcs7Builder::addSignerInfoSet(const Asn1Object& signerInfos) {
    signerInfos.expect(asn1tag::set);
    for (const Asn1Object& member : signerInfos.elements()) {
        const Pkcs7SignerInfo signer(member);
        const QByteArray algorithm =
            DerWriter::sequence({DerWriter::objectIdentifier(signer.digestAlgorithmId())});
        // Both lists grow only after the signer's algorithm has been read, so they stay in step.
        // If a later member throws, those before it remain added.
        _signerInfos.push_back(member.toDer());
        _digestAlgorithms.push_back(algorithm);
    }
}

Pkcs7 Pkcs7Builder::build() const {
    std::vector<QByteArray> signedData{DerWriter::integer(1), DerWriter::set(_digestAlgorithms),
                                       _contentInfo};
    // Certificates [0] and revocation lists [1] are optional and must stand in this order before
    // the signer infos. Their encodings are joined without a SET header, because the context tag
    // takes its place.
    if (!certificates.empty()) {
        QByteArray list;
        for (const X509& certificate : certificates) list.append(certificate.der());
        signedData.push_back(DerWriter::contextConstructed(0, list));
    }
    if (!crls.empty()) {
        QByteArray list;
        for (const CertificateRevocationList& crl : crls) list.append(crl.der());
        signedData.push_back(DerWriter::contextConstructed(1, list));
    }
    signedData.push_back(DerWriter::set(_signerInfos));
    const QByteArray contentInfo =
        DerWriter::sequence({DerWriter::objectIdentifier(kSignedData),
                             DerWriter::contextConstructed(0, DerWriter::sequence(signedData))});
    return Pkcs7(Asn1Object::parse(contentInfo));
}

}  // namespace velmora
