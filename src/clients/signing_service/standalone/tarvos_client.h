// The standalone interface's client of the remote signing service: one asynchronous operation per
// remote call. Each builds its request from the signer's data, posts it on an endpoint of TarvosConfig,
// reads the answer and writes its trace; all of them answer with an answer object whose success flag
// and error fields tell what happened, except signCADES, which raises its failures.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <utility>

#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/logging/logger.h"
#include "model/signing_service/standalone/tarvos_discovery_response.h"
#include "model/signing_service/standalone/tarvos_get_signer_response.h"
#include "model/signing_service/standalone/tarvos_response.h"

namespace velmora::standalone {

class Signer;

class TarvosClient {
public:
    static TarvosClient& instance();

    static constexpr const char* kDiscoveryPath = "/v1/sign/authentication/discovery";
    static constexpr const char* kGetSignerPath = "/v1/sign/signature/getSigner";
    static constexpr const char* kGetSignerByTokenPath = "/ms/v2/signature/identity/token";
    static constexpr const char* kSetSignerPath = "/v1/sign/signature/setSigner";
    static constexpr const char* kOpenSessionPath = "/v1/sign/authentication/openSignatureSession";
    static constexpr const char* kCloseSessionPath = "/v1/sign/authentication/closeSignatureSession";
    static constexpr const char* kSendOtpPath = "/v1/sign/authentication/sendMeOTP";
    static constexpr const char* kCallOtpPath = "/v1/sign/authentication/callMeOTP";
    static constexpr const char* kSignCadesPath = "/v1/sign/signature/signCADES";
    static constexpr const char* kVerifyCertificatePath = "/v1/sign/signature/verifyCertificate";

    // Never fails: any failure gives TarvosDiscoveryResponse::discoveryDefault() and one SEVERE line.
    QCoro::Task<TarvosDiscoveryResponse> discovery();
    // perm and settings are "true" or "false". A call for an `owner` ends with TaskCancelled once the
    // owner's scope is cancelled (the login the person cancelled).
    QCoro::Task<TarvosGetSignerResponse> getSigner(Endpoint endpoint, Signer* signer, QString perm,
                                                   QString settings, TaskToken owner = {});
    // The organisation sign-in: success only when the service says so and names the user.
    QCoro::Task<TarvosGetSignerResponse> getSignerByToken(Endpoint endpoint, QString realm, QString clientId,
                                                          QString code, TaskToken owner = {});
    // The operations below use the current endpoint; without one they raise TarvosException "C002"
    // before anything is sent.
    QCoro::Task<TarvosSetSignerResponse> setSigner(Signer* signer, QString settingsB64);

    // A save of the settings document whose outcome is settled before it is told. The save replaces the
    // whole document; when its answer is lost after the link took its whole request (a time-out, a
    // dropped connection, an answer that is no service's answer), or after all of it left this machine
    // (TransferWatch::requestDropped false), the service may have stored it, or may yet, so the account's
    // settings are read back from the same endpoint and compared with what was sent. A request cut on this
    // machine is not saved: its connection was reset, and the rest of it never goes.
    struct SettingsSave {
        enum class Held {
            saved,     // the service said so, or holds the document sent
            notSaved,  // the service refused it, or the request was cut before it left this machine whole
            unknown,   // the answer was lost, and the service holds another document (an older one: the
                       // save may still be on its way), none, or could not be asked
        };
        Held held = Held::notSaved;
        // The service's answer, or the failed call's code and message (also when the settings were read
        // back); success for a save the service holds.
        TarvosSetSignerResponse answer;
        // The answer was lost and the settings were read back (successfully or not).
        bool readBack = false;
    };
    // `watch` follows the save's bytes; `readingBack` is called when a lost answer is being settled.
    QCoro::Task<SettingsSave> saveSettings(Signer* signer, QString settingsB64,
                                           TransferWatch* watch = nullptr,
                                           std::function<void()> readingBack = {});
    QCoro::Task<TarvosOpenSessionResponse> openSession(Signer* signer);
    QCoro::Task<TarvosResponse> closeSession(Signer* signer);
    // Records the uuid and label of the code sent in the signer's session (cleared on a refusal, left as
    // it was on a call failure).
    QCoro::Task<TarvosSendMeOTPResponse> sendOTP(Signer* signer);
    QCoro::Task<TarvosSendMeOTPResponse> callOTP(Signer* signer);
    // The CMS signature bytes over `content` (Base64). Raises AuthenticationException with the service's
    // code and message for a refusal, TarvosException otherwise.
    QCoro::Task<QByteArray> signCADES(QString content, bool timestamp, bool ltv, bool pades);
    // Posts to the verification endpoint; always answers.
    QCoro::Task<TarvosVerifyCertificateResponse> verifyCertificate(QString certificateB64);

    // Three letters "A" to "Z", each drawn uniformly from a cryptographically secure source.
    static QString generateOTPPrefix();

private:
    TarvosClient();
    // The common steps of the signer operations on the current endpoint: the answer, and whether it
    // came from the service (false for a call failure or an unreadable answer).
    template <typename Answer, typename Request>
    QCoro::Task<std::pair<Answer, bool>> signerCall(QString tag, Request request, QString path,
                                                    TransferWatch* watch = nullptr);

    Logger _logger;
};

}  // namespace velmora::standalone
