// The clean start and end every test shares: each service and singleton of the program back to the state
// it has when first used, before a test begins and after it ends, so that no test sees what another left
// behind, in whatever order they run and whether they run in one process or one each.
#pragma once

#include <gtest/gtest.h>

namespace velmora::test {

// Resets every service and singleton of the program, the holders before what they hold: the screens'
// shared state (tours, themes, text styles) when the test program has screens, then the blocs and the
// program engine, the process and standalone document services, the signer models, the remote clients'
// configurations, the settings, preferences and temporaries journal, the locale and, last, the log.
void resetServices();

// The fixture of every suite that uses a service: resetServices() before and after each test. A fixture
// that adds its own start and end calls ServicesTest::SetUp() first in its SetUp and
// ServicesTest::TearDown() last in its TearDown.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { resetServices(); }
    void TearDown() override { resetServices(); }
};

// Called by resetServices() first: installed before main by the test programs that have screens, one for
// each library of screens they link (the libraries of services do not link the screens).
void installScreensReset(void (*reset)());

}  // namespace velmora::test
