// The core's singletons back to the state they have when first used, for tests. Each library has one such
// function for its own singletons; a test resets the libraries it links from the highest down, the core
// last, since the services above hold on to what the core keeps and log through its log.
#pragma once

#include <QStringList>

namespace velmora {

// The program engine (it listens to the log), the settings, environment values and installation
// settings, the local preferences, the temporaries journal and the locale; then a wait of up to 3 s for
// the launched tasks still running (their owners were reset before, so each ends at its next step).
// Returns what the tasks that still run were started for: they outlived their test and would act on the
// next one's services.
QStringList resetCoreForTests();
// The log, after every other reset: what those log still reaches the test's listeners.
void resetCoreLogForTests();

}  // namespace velmora
