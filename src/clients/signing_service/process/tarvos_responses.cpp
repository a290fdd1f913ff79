// Reading the process twins of the remote signing answers.
#include "clients/signing_service/process/tarvos_responses.h"

#include "clients/signing_service/call_text.h"
#include "clients/transport/secret_masking.h"
#include "model/signing_service/process/signer_certificate.h"
#include "model/signing_service/process/signer_perm.h"
#include "model/signing_service/process/signer_token.h"
#include "model/wire/wire_json.h"

namespace velmora::process {

// Turns the JSON answers of the service into typed objects and describes them for the trace. Each
// fromJson settles success and the error fields first, through readBase or a shared reader, and
// the class's own keys come after. An explicit "success" wins over the error code; without it, {}
// counts as a success and {"errorCode": "X1"} as a failure. Two factories build answers without
// any JSON: the login placeholder and the default discovery.
void TarvosResponse::readBase(const Json& json) {
    const auto declared = readCommon(json);
    success = declared ? *declared : (!errorCode || errorCode->isEmpty());
}

QString TarvosResponse::failedText() const {
    return QStringLiteral("FAILED ") + tarvos::orNull(errorCode) + QStringLiteral(" - ") +
           tarvos::orNull(errorMessage);
}

TarvosResponse TarvosResponse::fromJson(const Json& json) {
    return readAnswer<TarvosResponse>(json);
}

TarvosVerifyCertificateResponse TarvosVerifyCertificateResponse::fromJson(const Json& json) {
    TarvosVerifyCertificateResponse answer;
    answer.readBase(json);
    // Tests presence, not content: an empty error code also ends the reading here, with the chain
    // left empty, although readBase may have counted the answer as a success.
    if (answer.errorCode) return answer;
    const Json* chain = wire::optArray(json, "trustChain");
    // Thrown even when "success" is false: without an error code the chain has to be there.
    if (!chain) throw wire::WireFormatError(QStringLiteral("missing 'trustChain'"));
    answer.trustChain = readTrustChain<CertChain>(*chain);
    return answer;
}

// Shows only the number of chain entries, so a chain of three gives "SUCCESS: 3".
QString TarvosVerifyCertificateResponse::toString() const {
    return success ? QStringLiteral("SUCCESS: ") + QString::number(trustChain.size()) : failedText();
}

TarvosOpenSessionResponse TarvosOpenSessionResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosOpenSessionResponse::sessionId, "sessionId");
}

QString TarvosOpenSessionResponse::toString() const {
    // The session id signs for whoever holds it: masked like the other session secrets.
    return success ? QStringLiteral("SUCCESS: ") +
                         (sessionId ? QString::fromLatin1(kSecretMask) : tarvos::orNull(sessionId))
                   : failedText();
}

TarvosSendMeOTPResponse TarvosSendMeOTPResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosSendMeOTPResponse::uuid, "uuid");
}

TarvosSignCADESResponse TarvosSignCADESResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosSignCADESResponse::signature, "signature");
}

QString TarvosSignCADESResponse::toString() const {
    return success ? QStringLiteral("SUCCESS") : failedText();
}

TarvosGetSignerResponse TarvosGetSignerResponse::fromJson(const Json& json) {
    TarvosGetSignerResponse answer;
    answer.readBase(json);
    if (answer.errorCode) return answer;
    // An absent or null user id becomes an empty string, so callers cannot tell absent from empty.
    answer.userId = wire::optText(json, "userId").value_or(QString());
    answer.customerCode = wire::optText(json, "customerCode").value_or(QString());
    // The values are dropped, but the calls must stay: optText throws on a value of the wrong
    // type, which makes the whole answer unreadable.
    for (const char* key : {"transactionUUID", "organization", "surName", "givenName", "email",
                            "mobileNumber", "valid", "status", "enabling", "locked"})
        (void)wire::optText(json, key);
    // Parsed only for its checks. An absent certificate is accepted, a malformed one throws; the
    // token and the permissions below follow the same pattern.
    if (const Json* certificate = wire::optObject(json, "certificate"))
        (void)SignerCertificate::fromJson(*certificate);
    if (const Json* token = wire::optObject(json, "token")) (void)SignerToken::fromJson(*token);
    if (const Json* permissions = wire::optObject(json, "permissions"))
        (void)SignerPerm::fromJson(*permissions);
    answer.settingsB64 = wire::optText(json, "settingsB64").value_or(QString());
    return answer;
}

TarvosGetSignerResponse TarvosGetSignerResponse::empty() {
    TarvosGetSignerResponse answer;
    answer.success = false;
    // A negative time cannot be mistaken for a measured one; the default discovery uses 0 instead.
    answer.elapsed = -1;
    answer.placeholder = true;
    return answer;
}

QString TarvosGetSignerResponse::toString() const {
    return success ? QStringLiteral("SUCCESS: ") + userId + QStringLiteral(" - ") + customerCode
                   : failedText();
}

TarvosDiscoveryResponse TarvosDiscoveryResponse::fromJson(const Json& json) {
    TarvosDiscoveryResponse answer;
    answer.readBase(json);
    if (answer.errorCode) return answer;
    // The list reader gets the whole answer, not a single key of it.
    answer.services = TarvosService::listFromJson(json);
    return answer;
}

TarvosDiscoveryResponse TarvosDiscoveryResponse::discoveryDefault() {
    TarvosDiscoveryResponse answer;
    // Set by hand because success starts as false, and setAvailableClients ignores an answer that
    // is not successful.
    answer.success = true;
    answer.elapsed = 0;
    answer.services.push_back(TarvosService::defaultService());
    return answer;
}

}  // namespace velmora::process
