// The standalone screens library's singletons back to their first state, for tests (see
// standalone_screens_reset.h).
#include "standalone_screens/standalone_screens_reset.h"

#include "standalone_screens/login/auth_onboarding.h"

namespace velmora::standalone {

void resetStandaloneScreensForTests() {
    AuthOnboarding::resetForTests();
}

}  // namespace velmora::standalone
