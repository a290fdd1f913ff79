// The process platform client: one operation per platform call. Every operation takes the platform
// endpoint first and completes with an answer, never with an exception (signCADES, and sendSMS or
// sendEmail without a recipient, excepted).
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

#include "clients/process_platform/calvix_case_response.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/signing_service/process/tarvos_responses.h"
#include "core/logging/logger.h"
#include "model/process_platform/account_info_response.h"
#include "model/process_platform/brand_conf_response.h"
#include "model/process_platform/oauth2_token_response.h"
#include "model/process_platform/signature_token_response.h"
#include "model/process_platform/spid_sign_request.h"

namespace velmora::process {
class SignerBean;
}

namespace velmora {

class CalvixClient {
public:
    static CalvixClient& instance();

    // The access token of the last successful code exchange; none at start, cleared by a refused
    // exchange. Kept in memory only.
    std::optional<QString> accessToken;

    // Authentication and configuration.
    QCoro::Task<BrandConfResponse> getBrandConf(CalvixClientConfig* endpoint, QString tenant, QString brand);
    QCoro::Task<Oauth2TokenResponse> getOauth2Token(CalvixClientConfig* endpoint, QString tenant,
                                                    QString code);
    QCoro::Task<AccountInfoResponse> getAccountInfo(CalvixClientConfig* endpoint, QString tenant,
                                                    QString accountId);
    QCoro::Task<SignatureTokenResponse> getSignatureToken(CalvixClientConfig* endpoint, QString tenant,
                                                          QString signerId, QString clientData,
                                                          QString providerCode, QString salt);
    QCoro::Task<SPIDSignRequestResponse> spidLogin(CalvixClientConfig* endpoint,
                                                   SPIDSignRequestRequest request);

    // Case and documents. A `watch` (not owned; it outlives the call) follows the call's bytes.
    QCoro::Task<CalvixCaseResponse> getCase(CalvixClientConfig* endpoint, QString caseId, QString recipientId,
                                            TransferWatch* watch = nullptr);
    QCoro::Task<CalvixContentResponse> getDocument(CalvixClientConfig* endpoint, QString caseId,
                                                   QString documentId, TransferWatch* watch = nullptr);
    // Sends the completed case `caseText` (its JSON text; the body carries its Base64 as "contentB64").
    QCoro::Task<CalvixResponse> putProcess(CalvixClientConfig* endpoint, QString tenant, QString caseUuid,
                                           QByteArray caseText, TransferWatch* watch = nullptr);
    // Sends `document` (its bytes; the body carries their Base64 as "content").
    QCoro::Task<CalvixResponse> putDocument(CalvixClientConfig* endpoint, QString tenant, QString caseUuid,
                                            QString docUuid, QByteArray document,
                                            TransferWatch* watch = nullptr);

    // Signature session, one-time codes, certificate status and remote signature.
    QCoro::Task<process::TarvosOpenSessionResponse> openSession(CalvixClientConfig* endpoint,
                                                                process::SignerBean* bean);
    QCoro::Task<process::TarvosResponse> closeSession(CalvixClientConfig* endpoint,
                                                      process::SignerBean* bean);
    QCoro::Task<process::TarvosSendMeOTPResponse> sendOTP(CalvixClientConfig* endpoint,
                                                          process::SignerBean* bean);
    // Raise CalvixException before any request when the signer has no mobile number / e-mail.
    QCoro::Task<process::TarvosSendMeOTPResponse> sendSMS(CalvixClientConfig* endpoint,
                                                          process::SignerBean* bean);
    QCoro::Task<process::TarvosSendMeOTPResponse> sendEmail(CalvixClientConfig* endpoint,
                                                            process::SignerBean* bean);
    QCoro::Task<process::TarvosSendMeOTPResponse> callOTP(CalvixClientConfig* endpoint,
                                                          process::SignerBean* bean);
    QCoro::Task<process::TarvosVerifyCertificateResponse> verifyCertificate(CalvixClientConfig* endpoint,
                                                                            QString certificateB64);
    // The DER CMS over the Base64 digest `content`; raises CalvixException on every failure.
    QCoro::Task<QByteArray> signCADES(CalvixClientConfig* endpoint, QString content, bool timestamp,
                                      bool ltv);

    // Six decimal digits from a cryptographically secure source.
    static QString generateOTP();
    // Three upper-case letters from the same source.
    static QString generatePrefix();

    const Logger& logger() const { return _logger; }

    // Test seam: forgets the access token.
    static void resetForTests();

private:
    CalvixClient();
    // Keeps the exchange's tokens for the bearer header of later calls.
    void keepTokens(CalvixClientConfig* endpoint, const Oauth2Token& token);
    void dropTokens(CalvixClientConfig* endpoint);

    Logger _logger;
};

}  // namespace velmora
