// The signature library's singletons back to their first state, for tests: the documents' signature
// tables of both interfaces.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora {

void resetSignaturesForTests();

}  // namespace velmora
