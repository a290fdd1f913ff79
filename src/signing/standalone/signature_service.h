// The standalone interface's signature analysis: who signed a document, whether each signature is
// intact, the signer certificate's status (asked of the remote signing service), and the saving of the
// content of one nesting level of a .p7m file.
#pragma once

#include <QCoroTask>
#include <QString>

#include "model/documents/standalone/multidoc_document.h"
#include "signatures/analysis/document_cades.h"
#include "signatures/analysis/document_pades.h"
#include "signatures/analysis/signature_analysis.h"
#include "signatures/analysis/standalone/documents_signatures.h"

namespace velmora::standalone {

// The standalone side of the shared analysis.
struct StandaloneAnalysisTwin {
    static constexpr bool isProcess = false;
    using Document = MultidocDocument;
    using Store = DocumentsSignatures;
    using Row = DocumentSignature;
    using Rows = DocumentSignatures;
    using Chain = CertChain;
    using Cert = standalone::Cert;
    using Pades = DocumentPades;
    using Cades = DocumentCades;
    static constexpr MySignType pades = MySignType::pades;
    static constexpr MySignType cades = MySignType::cades;

    static QString fileName(const Document& document) { return document.name; }
    static void setAnalysed(Document& document) { document.analysed = true; }
    static void setLevels(Document& document, int levels) { document.levels = levels; }
    static void setPkcs7(Document& document, const Pkcs7& envelope) { document.pkcs7 = envelope; }
    static void setAnalysisFailure(Document& document, std::optional<SignatureException> failure) {
        document.analysisFailure = std::move(failure);
    }
};

class SignatureService : public SignatureAnalysis<StandaloneAnalysisTwin> {
public:
    static SignatureService& instance();

    // Asks where to save the content of the document's nesting `level` (1 = the content of the outermost
    // envelope) and writes it there. Completes with the proposed file name in the temporary folder (with
    // the system's separator), also when the user cancels (nothing is written then). When the level holds no
    // content (damaged file, level out of range) or the file cannot be written, nothing is written, the
    // failure is logged at SEVERE and raised as SignatureException "000-SE".
    QCoro::Task<QString> extractCadesContent(MultidocDocument* document, int level);

    // The remote signature session of a signing run and its one-time codes (signature_service_session.cpp).
    // Opening needs the one-time code typed for the run (at least 6 characters, else "019" and nothing is
    // sent) and fails with AuthenticationException. Closing clears the session id once the answer is in,
    // whatever it says; `raise` false only traces a failed close, for a close nobody waits for.
    QCoro::Task<> openSignatureSession();
    QCoro::Task<> closeSignatureSession(bool raise = true);
    // Starts the close without waiting for it; its failure is only traced.
    void startCloseSignatureSession();
    // Sends a one-time code unless one sent less than 10 minutes ago is still pending (online tokens
    // only); a refusal is traced and recorded on the session.
    QCoro::Task<> prepareAuthentication();
    // Asks for the pending code by voice call (online tokens only).
    QCoro::Task<> prepareCallMeOtp();

private:
    SignatureService();
    // The one-time code by SMS (`bySms`, unless one is still pending) or by voice call, traced under
    // `tag`; a refusal is recorded on the session.
    QCoro::Task<> requestOtp(QString tag, bool bySms);
    StatusSource& remoteStatusSource() override;
};

}  // namespace velmora::standalone
