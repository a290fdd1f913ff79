// The process token.
#include "v3/logic/process_token.h"

#include "engaged_parameters.h"

namespace velmora::process {

// Stores the launch values without trimming them: the getters trim on reading, while the role
// checks compare the stored text.
void ProcessToken::setEngaged(const EngagedParameters& parameters) {
    _tenant = parameters.tenant();
    _brand = parameters.brand();
    _role = parameters.role();
    _authorizationCode = parameters.code();
    _redirectUriError = parameters.redirectUri();
}

}  // namespace velmora::process
