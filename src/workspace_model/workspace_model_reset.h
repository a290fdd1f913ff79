// The workspace model's singletons back to their first state, for tests: the workspace tour's state.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora {

void resetWorkspaceModelForTests();

}  // namespace velmora
