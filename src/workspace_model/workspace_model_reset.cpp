// The workspace model library's singletons back to their first state, for tests (see
// workspace_model_reset.h).
#include "workspace_model/workspace_model_reset.h"

#include "workspace_model/state/omni_onboarding.h"

namespace velmora {

void resetWorkspaceModelForTests() {
    standalone::OmniOnboarding::resetForTests();
}

}  // namespace velmora
