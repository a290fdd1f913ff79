// Reading the account answer.
#include "model/signing_service/standalone/tarvos_get_signer_response.h"

#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Builds the account answer from the service's JSON. The common members are read first, and when
// they name an error the answer goes back with its own fields still at their defaults. Otherwise
// the text members are copied one by one and the nested objects go to their own parsers. The
// placeholder is made without any JSON, from a failed answer.
TarvosGetSignerResponse TarvosGetSignerResponse::fromJson(const Json& json) {
    TarvosGetSignerResponse answer;
    answer.readBase(json);
    if (answer.errorCode) return answer;
    answer.userId = wire::optText(json, "userId");
    answer.transactionUUID = wire::optText(json, "transactionUUID");
    answer.customerCode = wire::optText(json, "customerCode");
    answer.organization = wire::optText(json, "organization");
    answer.surName = wire::optText(json, "surName");
    answer.givenName = wire::optText(json, "givenName");
    answer.email = wire::optText(json, "email");
    answer.mobileNumber = wire::optText(json, "mobileNumber");
    answer.valid = wire::optText(json, "valid");
    answer.status = wire::optText(json, "status");
    answer.enabling = wire::optText(json, "enabling");
    answer.locked = wire::optText(json, "locked");
    // When no object is found, the member keeps its default-constructed value.
    if (const Json* certificate = wire::optObject(json, "certificate"))
        answer.certificate = SignerCertificate::fromJson(*certificate);
    if (const Json* token = wire::optObject(json, "token")) answer.token = SignerToken::fromJson(*token);
    if (const Json* permissions = wire::optObject(json, "permissions"))
        answer.permissions = SignerPerm::fromJson(*permissions);
    answer.settingsB64 = wire::optText(json, "settingsB64").value_or(QString());
    return answer;
}

TarvosGetSignerResponse TarvosGetSignerResponse::empty() {
    TarvosGetSignerResponse answer = error();
    // Replaces the 0 that error() has set, which a plain failed answer carries.
    answer.elapsed = -1;
    answer.placeholder = true;
    return answer;
}

}  // namespace velmora::standalone
