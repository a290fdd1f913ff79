// The process interface's one service over the process platform: the brand configuration, the code
// exchange for the case's access token, the case and its documents, the signature token, one-time codes
// and putting signed documents and the completed case back. It turns the platform's answers into the
// process beans and its refusals into CalvixExceptions or error codes. It also checks the loaded case
// and decides what the acting person may do with it (analyzeProcess and its checks).
#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/logging/logger.h"
#include "model/process_case/brand_conf.h"
#include "model/process_case/process_conf.h"
#include "model/process_platform/calvix_case.h"
#include "model/process_platform/oauth2_token_response.h"

namespace velmora::process {

class ProcessBean;
class SignerBean;
class VelmoraDocument;

class ProcessService {
public:
    static ProcessService& instance();

    // The tenant's brand configuration. Raises CalvixException: the platform's code with "Brand
    // configuration <tenant>/<brand> invalid", or "A.BRAND" "Brand <tenant>/<brand> invalid" for a
    // refusal without code or with "C.REST".
    QCoro::Task<BrandConf> getBrandConf(QString tenant, QString brand);
    // The access token and its information for the launch code. Raises CalvixException ("A.OAUTH2" when
    // the refusal carries no code).
    QCoro::Task<Oauth2Token> getOauth2Token(QString tenant, QString code);
    // Loads the case into the process bean (emptied first). A refusal marks the signer bean's process
    // configuration invalid with the platform's code and sub-code ("A.PROCESS" for each one absent); a
    // failed call leaves the case empty. Raises only for a failure of its own.
    QCoro::Task<> getProcess(QString caseId, QString actorId);
    // The most documents a case may hold. A case with more fails before any download: each document is
    // a download of up to AnswerLimits::kDocument bytes held in memory until the case ends.
    static constexpr int kMaxCaseDocuments = 100;
    // Downloads the case's documents one after the other in the text order of their `order` and adds
    // them to the document stack; the number added. The first failure stops with CalvixException
    // ("A.DOCUMENT" when it carries no code); documents added before it stay. A case of more than
    // kMaxCaseDocuments documents fails at once with "A.DOCUMENT.LIMIT"; a document whose content is not
    // Base64, or is empty, fails with "A.DOCUMENT.CONTENT". The content is decoded off the window's thread.
    QCoro::Task<int> getDocuments();
    // Raises CalvixException ("A.SIGNT" when the refusal carries no code).
    QCoro::Task<QString> getSignatureToken(QString tenant, QString signerId, QString clientData,
                                           QString providerCode, QString salt);
    // Sends the signer's one-time code on the channel the provider, the account's token and the case's
    // rules choose; "" when sent or not needed, else the refusal's code. Raises CalvixException when the
    // call fails.
    QCoro::Task<QString> sendOtp();
    // Asks the platform to call the signer with the code; always "".
    QCoro::Task<QString> callOtp();
    // False only for an ES or EAS provider with an online code that the typed code does not match.
    bool prevalidationSession();
    // What a put came to: `code` "" when the platform accepted it, else the refusal's code (or the failed
    // call's); `status` the error status (500, 503...) when the platform answered with one; `lost` when
    // no answer of the platform was read (none came, it came too late, or it could not be read), so
    // whether the platform holds what was put is not known. An error status is an answer: not lost.
    struct PutAnswer {
        QString code;
        bool lost = false;
        int status = 0;
    };
    // Puts the documents back in order; code "" when all were put, else the first failure (the later
    // documents are not put).
    QCoro::Task<PutAnswer> putDocuments(std::vector<std::shared_ptr<VelmoraDocument>> documents);
    // Puts the completed case (its JSON text; the client sends its Base64) back.
    QCoro::Task<PutAnswer> putProcess(QByteArray caseText);
    // The case as the platform holds it now, read for the acting signer; none when it cannot be read (the
    // failure traced). The process bean is left as it is.
    QCoro::Task<std::optional<CalvixCase>> readCase();
    // The content of one case document as the platform holds it now; none when it cannot be read.
    QCoro::Task<std::optional<QByteArray>> readDocument(QString caseUuid, QString clientId);

    // Checks the case held by the bean and every signer with every sign field, normalises the fields'
    // missing optional values in place, and builds a new configuration for the token's role; invalid
    // with the first code found (sub-code "000"). Never raises.
    ProcessConf analyzeProcess(ProcessBean& bean);
    // The checks of the analysis, each "" when it passes, normalising values in place as it goes.
    QString validRecipients(CalvixCase& calvixCase);
    QString validField(CalvixField& field);
    QString validPosition(FieldPosition& position);
    QString validAppearance(FieldAppearance& appearance);
    QString validDocuments() { return QString(); }
    QString validDocumentsReferences() { return QString(); }
    // The first "SENT" signer (in the signers' present order) when it is the actor; none otherwise.
    const Recipient* firstRecipientByActor(const CalvixCase& calvixCase, const QString& actorId) const;

    const Logger& logger() const { return _logger; }

private:
    ProcessService();

    bool actionSignerConf(ProcessConf& conf, const CalvixCase& calvixCase, SignerBean& signer);
    void actionViewerConf(ProcessConf& conf, SignerBean& signer);
    void actionDesignerConf(ProcessConf& conf);

    Logger _logger;
};

}  // namespace velmora::process
