// The remote clients' singletons back to their first state, for tests: the process platform's client and
// configuration, and the remote signing service's configurations of both interfaces, made again at once
// from the environment values as they stand. A test resets them after the core's wait for the tasks that
// use them and after the environment values (a test that changes those values afterwards resets them
// again).
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora {

void resetClientsForTests();

}  // namespace velmora
