// Turns taken by tasks: one at a time, in the order asked, handed on from the event loop, and a wait for a
// turn ended with the program.
#include "core/utils/task_turns.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <vector>

#include "core/bloc/launch.h"
#include "core/utils/pauses.h"

using namespace velmora;

namespace {

struct Takers {
    TaskTurns turns;
    QStringList began;
    // The turns taken, held until the test lets them go.
    std::vector<TaskTurns::Turn> held;

    QCoro::Task<> take(QString name) {
        auto taking = turns.take();
        TaskTurns::Turn turn = co_await std::move(taking);
        began << name;
        held.push_back(std::move(turn));
    }
    void start(const QString& name) { launch(take(name), Logger(QStringLiteral("T")), name); }
};

TEST(TaskTurns, OneAtATimeInTheOrderAskedHandedOnFromTheEventLoop) {
    Takers takers;
    for (const char* name : {"a", "b", "c"}) takers.start(QString::fromLatin1(name));
    EXPECT_EQ(takers.began, QStringList{"a"});
    EXPECT_EQ(takers.turns.waiting(), 2);
    for (const QStringList& next : {QStringList{"a", "b"}, QStringList{"a", "b", "c"}}) {
        takers.held.clear();
        // Not inside the call that ended the turn.
        EXPECT_EQ(takers.began.size(), next.size() - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(takers.began, next);
    }
    EXPECT_TRUE(takers.turns.busy());
    takers.held.clear();
    EXPECT_FALSE(takers.turns.busy());
    EXPECT_EQ(launchedTasksRunning(), 0);
}

// As the program ends, a task that waits for its turn ends there; the turn held goes to nobody.
TEST(TaskTurns, AWaitForATurnEndsWithTheProgram) {
    Takers takers;
    takers.start(QStringLiteral("holder"));
    takers.start(QStringLiteral("waiter"));
    ASSERT_EQ(takers.turns.waiting(), 1);
    cancelPauses();
    EXPECT_EQ(takers.turns.waiting(), 0);
    EXPECT_EQ(launchedTasksRunningNames(), QStringList{});
    takers.held.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(takers.began, QStringList{"holder"});
    EXPECT_FALSE(takers.turns.busy());
}

}  // namespace
