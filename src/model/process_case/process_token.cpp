// The process token.
#include "model/process_case/process_token.h"

#include "core/app/engaged_parameters.h"
#include "model/process_platform/oauth2_token_response.h"

namespace velmora::process {

// Fills the token in two stages and then checks it. setEngaged copies the launch values; setToken
// adds the access token and, when information comes with it, replaces the role and the error
// return address too. Tenant and brand come from the launch alone. setEngaged therefore has to run
// first, or it would put the launch role back over the platform's.
void ProcessToken::setEngaged(const EngagedParameters& parameters) {
    _tenant = parameters.tenant();
    _brand = parameters.brand();
    _role = parameters.role();
    _authorizationCode = parameters.code();
    // Only an address the calling system gave: the environment's default, which the launch parameters
    // hold when it gave none, is no address of the caller to return to after a failure.
    _redirectUriError = parameters.redirectDefaulted ? QString() : parameters.redirectUri();
}

void ProcessToken::setToken(const Oauth2Token& token) {
    _accessToken = token.accessToken;
    // Without information the launch role and error address stay, and a fresh token has no actor,
    // so isValid cannot succeed.
    if (!token.info) return;
    const Oauth2Info& info = *token.info;
    _actorId = info.actorId;
    _processId = info.processId;
    _role = info.roleCode;
    _actionCode = info.actionCode;
    _redirectUriSuccess = info.redirectUriSuccess;
    _redirectUriError = info.redirectUriError;
    _signatureToken = info.signatureToken;
    _clientData = info.clientData;
}

bool ProcessToken::isValid() {
    const auto inList = [](const QString& value, QLatin1String list) {
        // The bars make whole entries match: "SIGN" is searched as "|SIGN|", which the role list
        // with "|SIGNER|" does not contain.
        return QString(list).contains(QLatin1Char('|') + value.toUpper() + QLatin1Char('|'));
    };
    // Stays null when every check passes; otherwise it points to the code of the first failure.
    const char* failed = nullptr;
    if (accessToken().isEmpty())
        failed = "TOKEN.EMPTY";
    else if (tenant().isEmpty())
        failed = "TOKEN.TENANT.EMPTY";
    else if (role().isEmpty())
        failed = "TOKEN.ROLE.EMPTY";
    else if (actorId().isEmpty())
        failed = "TOKEN.ACTOR.EMPTY";
    else if (!inList(role(), QLatin1String("|VIEWER|SIGNER|DESIGNER|")))
        failed = "TOKEN.ROLE.INVALID";
    else if (processId().isEmpty())
        failed = "TOKEN.PROCESS.EMPTY";
    else if (actionCode().isEmpty())
        failed = "TOKEN.ACTION.EMPTY";
    else if (!inList(actionCode(), QLatin1String("|SIGN|VIEW|DESIGN|")))
        failed = "TOKEN.ACTION.INVALID";
    if (!failed) return true;
    _errorCode = QString::fromLatin1(failed);
    return false;
}

}  // namespace velmora::process
