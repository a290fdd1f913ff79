// Reading the OAuth2 code exchange answer.
#include "model/process_platform/oauth2_token_response.h"

namespace velmora {

using namespace calvix;

// Turns the answer of the code exchange into tokens and process data.
// Oauth2TokenResponse::fromJson reads the base members first, then the nested "token" object,
// whose "info" object goes to Oauth2Info::fromJson through readObject.
Oauth2Info Oauth2Info::fromJson(const Json& json) {
    Oauth2Info i;
    readText(json, "actorId", i.actorId);
    readText(json, "roleCode", i.roleCode);
    readText(json, "processId", i.processId);
    readText(json, "actionCode", i.actionCode);
    readText(json, "redirectUriSuccess", i.redirectUriSuccess);
    readText(json, "redirectUriError", i.redirectUriError);
    readText(json, "clientData", i.clientData);
    readText(json, "signatureToken", i.signatureToken);
    readText(json, "identificationToken", i.identificationToken);
    return i;
}

Oauth2TokenResponse Oauth2TokenResponse::empty() {
    Oauth2TokenResponse r;
    r.setEmpty();
    return r;
}

Oauth2TokenResponse Oauth2TokenResponse::error(const QString& code, const QString& message) {
    Oauth2TokenResponse r;
    r.setError(code, message);
    return r;
}

Oauth2TokenResponse Oauth2TokenResponse::fromJson(const Json* map) {
    Oauth2TokenResponse r;
    r.readBase(map);
    // A refused answer keeps its error members and empty tokens; its "token" is not even
    // type-checked.
    if (!r.success) return r;
    const Json* token = wire::optObject(*map, "token");
    // Still a success: only the empty accessToken shows that no token came.
    if (!token) return r;
    readText(*token, "access_token", r.token.accessToken);
    readText(*token, "refresh_token", r.token.refreshToken);
    for (const char* key : {"expires_in", "scope", "tenant", "customerCode", "brand", "version"})
        acceptText(*token, key);
    // Without "info" the optional stays empty, which differs from an Oauth2Info whose flags read
    // "false".
    readObject(*token, "info", r.token.info);
    return r;
}

}  // namespace velmora
