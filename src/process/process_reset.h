// The process interface's singletons back to their first state, for tests: the controller first, since it
// holds on to the services, then the document pipeline, the fields, the stack, the uploads and the
// command lists.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora::process {

void resetProcessForTests();

}  // namespace velmora::process
