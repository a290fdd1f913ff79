// Reading the remote signing answers (standalone twins).
#include "model/signing_service/standalone/tarvos_response.h"

#include "model/wire/wire_json.h"

namespace velmora::standalone {

TarvosResponse TarvosResponse::fromJson(const Json& json) {
    TarvosResponse answer;
    answer.readBase(json);
    return answer;
}

TarvosSetSignerResponse TarvosSetSignerResponse::fromJson(const Json& json) {
    TarvosSetSignerResponse answer;
    answer.readBase(json);
    return answer;
}

TarvosOpenSessionResponse TarvosOpenSessionResponse::fromJson(const Json& json) {
    TarvosOpenSessionResponse answer;
    answer.readBase(json);
    answer.sessionId = answer.ownText(json, "sessionId");
    return answer;
}

TarvosSendMeOTPResponse TarvosSendMeOTPResponse::fromJson(const Json& json) {
    TarvosSendMeOTPResponse answer;
    answer.readBase(json);
    answer.uuid = answer.ownText(json, "uuid");
    return answer;
}

TarvosSignCADESResponse TarvosSignCADESResponse::fromJson(const Json& json) {
    TarvosSignCADESResponse answer;
    answer.readBase(json);
    answer.signature = answer.ownText(json, "signature");
    return answer;
}

TarvosVerifyCertificateResponse TarvosVerifyCertificateResponse::fromJson(const Json& json) {
    TarvosVerifyCertificateResponse answer;
    answer.readBase(json);
    if (answer.errorCode) return answer;
    if (const Json* chain = wire::optArray(json, "trustChain")) {
        for (const Json& element : *chain) {
            if (!element.is_object() && !element.is_null())
                throw wire::WireFormatError(QStringLiteral("type error: 'trustChain' must hold objects"));
            answer.trustChain.push_back(CertChain::fromJson(element));
        }
    }
    return answer;
}

}  // namespace velmora::standalone
