// Reading the remote signing answers (standalone twins).
#include "model/signing_service/standalone/tarvos_response.h"

#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Parses the smaller answers through the shared readers of the base class. An answer with one
// extra text passes a member pointer and its JSON key, and the base fills that member only when no
// error code came. The certificate answer takes the same steps by hand, because its extra member
// is an array.
TarvosResponse TarvosResponse::fromJson(const Json& json) {
    return readAnswer<TarvosResponse>(json);
}

TarvosSetSignerResponse TarvosSetSignerResponse::fromJson(const Json& json) {
    return readAnswer<TarvosSetSignerResponse>(json);
}

TarvosOpenSessionResponse TarvosOpenSessionResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosOpenSessionResponse::sessionId, "sessionId");
}

TarvosSendMeOTPResponse TarvosSendMeOTPResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosSendMeOTPResponse::uuid, "uuid");
}

TarvosSignCADESResponse TarvosSignCADESResponse::fromJson(const Json& json) {
    return readAnswerWithText(json, &TarvosSignCADESResponse::signature, "signature");
}

TarvosVerifyCertificateResponse TarvosVerifyCertificateResponse::fromJson(const Json& json) {
    TarvosVerifyCertificateResponse answer;
    answer.readBase(json);
    // With an error code trustChain stays empty, whatever the body holds.
    if (answer.errorCode) return answer;
    if (const Json* chain = wire::optArray(json, "trustChain"))
        answer.trustChain = readTrustChain<CertChain>(*chain);
    return answer;
}

}  // namespace velmora::standalone
