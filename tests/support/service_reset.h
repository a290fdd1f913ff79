// The clean start and end every test shares: each service and singleton of the program back to the state
// it has when first used, before a test begins and after it ends, so that no test sees what another left
// behind, in whatever order they run and whether they run in one process or one each.
#pragma once

#include <gtest/gtest.h>

namespace velmora::test {

// Resets every singleton of the libraries the test program links, each library by its own reset function,
// from the highest layer down (the holders before what they hold); then the core's, which waits for the
// tasks the test left (one still running fails the test); then what those tasks used (the remote
// clients' configurations); the log last, so that what the resets log still reaches the test's listeners.
void resetServices();

// The fixture of every suite that uses a service: resetServices() before and after each test. A fixture
// that adds its own start and end calls ServicesTest::SetUp() first in its SetUp and
// ServicesTest::TearDown() last in its TearDown.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { resetServices(); }
    void TearDown() override { resetServices(); }
};

// When a library's reset runs: with the services, before the core's wait for the tasks the test left, or
// after it, for what those tasks may still use.
enum class ResetStage { beforeTasksEnd, afterTasksEnd };

// The reset of a library above the core, installed before main by its file in support/resets/, which the
// test build links into every test program that links the library (directly or through one above it).
// `layer` is the library's place in the order of the libraries, the core's being 0.
void installLibraryReset(int layer, void (*reset)(), ResetStage stage = ResetStage::beforeTasksEnd);

// What a library's tests need done once every test has run, installed like its reset; the test programs'
// main runs it after the tests.
void installAfterAllTests(void (*end)());
void runAfterAllTests();

}  // namespace velmora::test
