// The process interface's signature analysis: who signed a case document, whether each signature is
// intact, and the signer certificate's status (asked of the process platform).
#pragma once

#include <QCoroTask>
#include <QString>

#include "model/documents/process/velmora_document.h"
#include "signatures/analysis/process/document_cades.h"
#include "signatures/analysis/process/document_pades.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/analysis/signature_analysis.h"

namespace velmora::process {

class SignerBean;

// The process side of the shared analysis.
struct ProcessAnalysisTwin {
    static constexpr bool isProcess = true;
    using Document = VelmoraDocument;
    using Store = DocumentsSignatures;
    using Row = DocumentSignature;
    using Rows = DocumentSignatures;
    using Chain = CertChain;
    using Cert = process::Cert;
    using Pades = DocumentPades;
    using Cades = DocumentCades;
    static constexpr SignType pades = SignType::pades;
    static constexpr SignType cades = SignType::cades;

    static QString fileName(const Document& document) { return document.fileName; }
    static void setAnalysed(Document& document) { document.isAnalyzed = true; }
    static void setLevels(Document& document, int levels) { document.p7mLevels = levels; }
    static void setPkcs7(Document& document, const Pkcs7& envelope) { document.setPkcs7(envelope); }
    static void setAnalysisFailure(Document& document, std::optional<SignatureException> failure) {
        document.analysisFailure = std::move(failure);
    }
};

class SignatureService : public SignatureAnalysis<ProcessAnalysisTwin> {
public:
    static SignatureService& instance();

    // The remote signature session of the completion (signature_service_session.cpp). Opening never
    // raises: true when a session id was stored; a failure is recorded on the signer's session.
    QCoro::Task<bool> openSignatureSession();
    // Closes an open session on the platform; nothing when none is open; never raises.
    QCoro::Task<> closeSignatureSession();

private:
    SignatureService();
    StatusSource& remoteStatusSource() override;

    SignerBean& _signerBean;
};

}  // namespace velmora::process
