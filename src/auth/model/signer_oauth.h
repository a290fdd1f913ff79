// The organisation (Entra ID) sign-in data of the standalone signer.
#pragma once

#include <QString>

namespace velmora::standalone {

class SignerOauth {
public:
    // Realm and client id from the environment values; authority, scope and redirect address as the
    // start-up discovery found them; no tenant yet.
    void init(const QString& discoveredAuthority, const QString& discoveredScope,
              const QString& discoveredRedirectUri);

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
