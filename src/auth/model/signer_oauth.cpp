// The organisation sign-in data.
#include "auth/model/signer_oauth.h"

#include "helpers/services/settings/environment_properties.h"

namespace velmora::standalone {

// Fills the sign-in data from two sources, realm and client id from EnvironmentProperties and the
// rest from the arguments, and empties tenant so that no earlier value outlasts the call.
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

}  // namespace velmora::standalone
