// The standalone screens' singletons back to their first state, for tests: the login tour (it may still
// show a widget).
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora::standalone {

void resetStandaloneScreensForTests();

}  // namespace velmora::standalone
