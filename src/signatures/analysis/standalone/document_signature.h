// Standalone twin of the found-signature rows: one `DocumentSignature` per signature found in a
// document, grouped by document in `DocumentSignatures`.
#pragma once

#include <QDateTime>

#include "signatures/analysis/found_signatures.h"
#include "signatures/analysis/signature_abstract.h"
#include "signatures/analysis/standalone/cert_chain.h"
#include "signatures/analysis/standalone/my_sign_type.h"

namespace velmora::standalone {

using SignatureType = SignatureTypeOf<MySignType>;
using SignatureSquare = velmora::SignatureSquare;
using SignatureAppearance = velmora::SignatureAppearance;
using SignatureVerification = velmora::SignatureVerification;
using SignatureAbstract = velmora::SignatureAbstract;
using SignatureCades = velmora::SignatureCades;
using SignaturePades = velmora::SignaturePadesBase;

class DocumentSignature : public DocumentSignatureCommon<MySignType> {
public:
    // "yyyy-MM-ddTHH:mm:ss", or "" when the signer gives no signing time.
    QString signingTime;

    // The status entry of this signature's signer; the empty entry when the cache has none.
    CertChain getCert() const;
    // The signer's name: as the signer's certificate in the signature gives it, else from the first
    // matching status entry, else "".
    QString getSignerName() const;
    // The entry of this signature's cached chain whose serial number is `issuerSerial`.
    std::optional<CertChain> getIssuerCert(const QString& issuerSerial) const;

    // A signing time in the rows' form (UTC).
    static QString formatSigningTime(const QDateTime& time);
};

using DocumentSignatures = DocumentSignaturesOf<DocumentSignature>;

}  // namespace velmora::standalone
