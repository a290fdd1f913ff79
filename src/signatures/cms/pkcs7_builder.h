// Assembles a CMS ContentInfo with an attached SignedData from parts of other envelopes: the content,
// certificates, CRLs and whole SignerInfos. It never computes a signature and never changes a SignerInfo.
// Everything is written in DER, in the order added (SET members are not sorted, nothing is deduplicated).
// The content is kept shared, not copied, until build() writes it: the lengths of every enclosing element
// are computed first, so the envelope is written once into a buffer of its final size and the content is
// copied once, however large it is.
#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

#include "signatures/cms/pkcs7.h"
#include "signatures/x509/crl.h"
#include "signatures/x509/x509.h"

namespace velmora {

class Pkcs7Builder {
public:
    Pkcs7Builder();

    // The content info becomes SEQUENCE { data, [0] { OCTET STRING bytes } }; a later call replaces it.
    void setContent(const QByteArray& bytes);
    // Appends every member of another envelope's signerInfos SET unchanged, and for each one its digest
    // algorithm (without parameters) to the digest algorithm list.
    void addSignerInfoSet(const Asn1Object& signerInfos);

    // Appended to by the caller, in the order they are to appear.
    std::vector<X509> certificates;
    std::vector<CertificateRevocationList> crls;

    // The envelope as a Pkcs7; its bytes are `toDer()` of the result.
    Pkcs7 build() const;

private:
    std::vector<QByteArray> _digestAlgorithms;
    // None: the content info holds only its type (a detached envelope).
    std::optional<QByteArray> _content;
    std::vector<QByteArray> _signerInfos;
};

}  // namespace velmora
