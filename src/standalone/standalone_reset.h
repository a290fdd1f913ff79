// The standalone interface's singletons back to their first state, for tests: the workspace controller's
// channel first, since it holds on to the services, then the document pipeline, the fields, the stack,
// the uploads, the menus and the login form.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora::standalone {

void resetStandaloneForTests();

}  // namespace velmora::standalone
