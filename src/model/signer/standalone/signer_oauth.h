// The organisation (Entra ID) sign-in data of the standalone signer.
#pragma once

#include <QString>
#include <QUrlQuery>

namespace velmora::standalone {

class SignerOauth {
public:
    // Realm and client id from the environment values; authority, scope and redirect address as the
    // start-up discovery found them; no tenant yet.
    void init(const QString& discoveredAuthority, const QString& discoveredScope,
              const QString& discoveredRedirectUri);

    // The authorisation request: authority + "/oauth2/v2.0/authorize" with response_type, client_id,
    // scope, state (the sent state), redirect_uri and prompt, in this order. In each value "&", "#",
    // "=", "+" and blanks are percent-encoded, so no value can end its parameter or add another;
    // everything else (":" and "/" too) stays as it is.
    QString urlAuthorizeLogon() const;
    // The tenant of a provider page "/<tenant>/login"; any other path leaves it as it is.
    void setTenant(const QString& path);
    // "state", "session_state" and "code" of the redirect ("" for each one absent).
    void setResponse(const QUrlQuery& query);

    QString authority;
    QString realm;
    QString tenant;
    QString clientId;
    QString scope;
    QString redirectUri;
    QString state;
    QString sessionState;
    QString code;
    QString sentState;
};

}  // namespace velmora::standalone
