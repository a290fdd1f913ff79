// The standalone screens' shared state for resetServices(): linked into every test program that has the
// standalone screens, it installs itself before main runs.
#include "standalone_screens/login/auth_onboarding.h"
#include "support/service_reset.h"

namespace {

void resetStandaloneScreens() {
    velmora::standalone::AuthOnboarding::resetForTests();
}

[[maybe_unused]] const bool installed = (velmora::test::installScreensReset(&resetStandaloneScreens), true);

}  // namespace
