// The model's singletons back to their first state, for tests: the process interface's store, signing
// configuration, signing state and signer, then the standalone interface's store, signer and signer
// settings.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora {

void resetModelForTests();

}  // namespace velmora
