// The organisation sign-in data.
#include "model/signer/standalone/signer_oauth.h"

#include "core/settings/environment_properties.h"

namespace velmora::standalone {

// Carries one organisation sign-in from its settings to its result: init loads them,
// urlAuthorizeLogon builds the request address from them, and setTenant and setResponse store what
// later addresses carry. None of these methods sets sentState, so it must be filled before
// urlAuthorizeLogon is called. init clears the tenant but leaves state, sessionState, code and
// sentState as they were.
void SignerOauth::init(const QString& discoveredAuthority, const QString& discoveredScope,
                       const QString& discoveredRedirectUri) {
    const auto& env = EnvironmentProperties::instance();
    realm = env.oauth2Realm;
    clientId = env.oauth2ClientId;
    authority = discoveredAuthority;
    scope = discoveredScope;
    redirectUri = discoveredRedirectUri;
    tenant.clear();
}

namespace {

// Replaces the listed characters one by one and copies the rest, so "openid profile" (14
// characters) becomes "openid%20profile" (16). The reserved size is therefore a minimum.
QString encodeValue(const QString& value) {
    QString encoded;
    encoded.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '&':
                encoded += QLatin1String("%26");
                break;
            case '#':
                encoded += QLatin1String("%23");
                break;
            case '=':
                encoded += QLatin1String("%3D");
                break;
            case '+':
                encoded += QLatin1String("%2B");
                break;
            case ' ':
                encoded += QLatin1String("%20");
                break;
            default:
                encoded += c;
        }
    }
    return encoded;
}

}  // namespace

QString SignerOauth::urlAuthorizeLogon() const {
    return authority + QStringLiteral("/oauth2/v2.0/authorize?response_type=code&client_id=") +
           encodeValue(clientId) + QStringLiteral("&scope=") + encodeValue(scope) +
           QStringLiteral("&state=") + encodeValue(sentState) + QStringLiteral("&redirect_uri=") +
           encodeValue(redirectUri) + QStringLiteral("&prompt=login");
}

void SignerOauth::setTenant(const QString& path) {
    static const QLatin1String kLogin("/login");
    // The size must exceed 7, so "/login" and "//login" give no tenant. For "/acme/login" it is
    // 11, and mid(1, 11 - 1 - 6) takes the four characters "acme".
    if (path.size() > 1 + kLogin.size() && path.startsWith(QLatin1Char('/')) && path.endsWith(kLogin))
        tenant = path.mid(1, path.size() - 1 - kLogin.size());
}

void SignerOauth::setResponse(const QUrlQuery& query) {
    // Full decoding brings the value back to the form sentState has before encodeValue: "a%3Db" is
    // stored as "a=b".
    state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    sessionState = query.queryItemValue(QStringLiteral("session_state"), QUrl::FullyDecoded);
    code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

}  // namespace velmora::standalone
