// Process twin of the found-signature rows: one `DocumentSignature` per signature found in a document,
// grouped by document in `DocumentSignatures`.
#pragma once

#include "signatures/analysis/found_signatures.h"
#include "signatures/analysis/process/cert_chain.h"
#include "signatures/analysis/process/sign_type.h"
#include "signatures/analysis/signature_abstract.h"

namespace velmora::process {

using SignatureType = SignatureTypeOf<SignType>;
using SignatureSquare = velmora::SignatureSquare;
using SignatureAppearance = velmora::SignatureAppearance;
using SignatureVerification = velmora::SignatureVerification;
using SignatureAbstract = velmora::SignatureAbstract;
using SignatureCades = velmora::SignatureCades;

class SignaturePades : public SignaturePadesBase {
public:
    // The signature dictionary's /Reason.
    QString reason;
};

class DocumentSignature : public DocumentSignatureCommon<SignType> {
public:
    // A PDF signature's /Reason as written ("" when none, and for a .p7m signer).
    QString reason;

    // The status entry of this signature's signer; the empty entry when the cache has none.
    CertChain getCert() const;
    // The signer's name: the first non-empty name among the matching status entries, or "". Logs its steps
    // at FINE to the logger "DocumentSignature".
    QString getSignerName() const;
};

using DocumentSignatures = DocumentSignaturesOf<DocumentSignature>;

}  // namespace velmora::process
