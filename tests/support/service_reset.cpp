// Every service and singleton of the program back to its first state (see service_reset.h).
#include "support/service_reset.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/core_reset.h"

namespace velmora::test {

namespace {
// The installed resets of each stage by layer, the highest first.
using Resets = std::multimap<int, void (*)(), std::greater<>>;
Resets& libraryResets(ResetStage stage) {
    static Resets before;
    static Resets after;
    return stage == ResetStage::beforeTasksEnd ? before : after;
}

std::vector<void (*)()>& afterAllTests() {
    static std::vector<void (*)()> ends;
    return ends;
}
}  // namespace

void installLibraryReset(int layer, void (*reset)(), ResetStage stage) {
    libraryResets(stage).emplace(layer, reset);
}

void installAfterAllTests(void (*end)()) {
    afterAllTests().push_back(end);
}

void runAfterAllTests() {
    for (auto* end : afterAllTests()) end();
}

void resetServices() {
    for (const auto& [layer, reset] : libraryResets(ResetStage::beforeTasksEnd)) reset();
    const QStringList outlived = resetCoreForTests();
    if (!outlived.isEmpty())
        ADD_FAILURE() << "tasks outlived the test: " << outlived.join(QStringLiteral(", ")).toStdString();
    for (const auto& [layer, reset] : libraryResets(ResetStage::afterTasksEnd)) reset();
    resetCoreLogForTests();
}

}  // namespace velmora::test
