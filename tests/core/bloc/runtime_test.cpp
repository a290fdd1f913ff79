// Controllers, fire-and-forget tasks, pollers and the fake clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/bloc/bloc.h"
#include "core/bloc/poller.h"
#include "core/bloc/state_applier.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

struct Event {
    virtual ~Event() = default;
};
struct Slow : Event {};
struct Fast : Event {};
struct Boom : Event {};
struct Twice : Event {};
struct State {
    QString name;
};

class TestBloc : public Bloc<Event, State> {
public:
    TestBloc() : Bloc(std::make_shared<State>(State{"initial"}), "TestBloc") {
        on<Slow>([this](auto) -> QCoro::Task<> {
            auto pause = Clock::instance().sleep(1000ms);
            co_await std::move(pause);
            emitState(std::make_shared<State>(State{"slow"}));
        });
        on<Fast>([this](auto) -> QCoro::Task<> {
            emitState(std::make_shared<State>(State{"fast"}));
            co_return;
        });
        on<Twice>([this](auto) -> QCoro::Task<> {
            emitState(std::make_shared<State>(State{"first"}));
            emitState(std::make_shared<State>(State{"second"}));
            co_return;
        });
        on<Boom>([](auto) -> QCoro::Task<> {
            throw std::runtime_error("handler failed");
            co_return;
        });
    }
};

class RuntimeTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
    }
    test::FakeClock clock;
    QStringList lines;
};

TEST_F(RuntimeTest, HandlersAreNotSerialisedAndStatesArriveInEmitOrder) {
    auto bloc = std::make_shared<TestBloc>();
    QStringList states;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] { states << bloc->state()->name; });
    bloc->add<Slow>();
    bloc->add<Fast>();  // runs while Slow waits
    EXPECT_EQ(states, QStringList{"fast"});
    clock.advance(1000);
    EXPECT_EQ(states, (QStringList{"fast", "slow"}));
}

TEST_F(RuntimeTest, HandlerKeepsItsBlocAliveAndClosedBlocEmitsNothing) {
    auto bloc = std::make_shared<TestBloc>();
    std::weak_ptr<TestBloc> weak = bloc;
    bloc->add<Slow>();
    bloc->close();
    bloc.reset();
    EXPECT_FALSE(weak.expired());
    clock.advance(1000);
    EXPECT_TRUE(weak.expired());
}

// A task started for an owner ends at its next step once the owner was reset, assigned over or destroyed,
// without acting for it; a task started after a reset belongs to the owner's new state and acts.
TEST_F(RuntimeTest, TasksOfAResetOrGoneOwnerEndWithoutActing) {
    struct Owner {
        TaskScope tasks;
    };
    const auto step = [](TaskToken token, int& acted) -> QCoro::Task<> {
        auto pause = Clock::instance().sleep(10ms);
        co_await std::move(pause);
        if (token.cancelled()) co_return;
        ++acted;
    };
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<Owner>&)> end;
        int acted;
    };
    const std::vector<Case> cases = {
        {"kept", [](std::unique_ptr<Owner>&) {}, 1},
        {"reset", [](std::unique_ptr<Owner>& owner) { owner->tasks.cancel(); }, 0},
        {"assigned over", [](std::unique_ptr<Owner>& owner) { *owner = Owner(); }, 0},
        {"destroyed", [](std::unique_ptr<Owner>& owner) { owner.reset(); }, 0},
    };
    for (const Case& c : cases) {
        auto owner = std::make_unique<Owner>();
        int acted = 0;
        launch(step(owner->tasks.token(), acted), Logger("T"), "STEP");
        c.end(owner);
        EXPECT_EQ(launchedTasksRunningNames(), QStringList{"STEP"}) << c.name;
        clock.advance(10);
        EXPECT_EQ(acted, c.acted) << c.name;
        EXPECT_EQ(launchedTasksRunning(), 0) << c.name;
    }
    // After a reset, new tasks act; a copy of an owner has its own tasks.
    Owner owner;
    owner.tasks.cancel();
    int acted = 0;
    launch(step(owner.tasks.token(), acted), Logger("T"), "STEP");
    const Owner copy = owner;
    launch(step(copy.tasks.token(), acted), Logger("T"), "STEP");
    owner.tasks.cancel();
    clock.advance(10);
    EXPECT_EQ(acted, 1);
}

// An answer that takes a second, and a task of an owner that waits for it.
QCoro::Task<int> answerInASecond() {
    auto pause = Clock::instance().sleep(1000ms);
    co_await std::move(pause);
    co_return 42;
}
QCoro::Task<> awaitAnswerFor(TaskToken owner, int& got) {
    auto call = forOwner(std::move(owner), answerInASecond());
    got = co_await std::move(call);
}

// Cancelling an owner wakes its tasks asleep in a pause given its token, or waiting for an answer through
// forOwner(), at the event loop's next turn, long before the wait would end: each ends there without acting
// or logging a failure (neither task below checks its token). The answer's own task runs on to its end
// and wakes nobody. Tasks of another owner, and of the owner's new state, wait on and get their answers.
TEST_F(RuntimeTest, CancellingAnOwnerWakesItsWaitingTasksAtOnce) {
    const auto sleeper = [](TaskToken token, int& acted) -> QCoro::Task<> {
        auto pause = Clock::instance().sleep(1000ms, token);
        co_await std::move(pause);
        ++acted;
    };
    TaskScope owner;
    TaskScope other;
    int acted = 0;
    int gone = 0;
    int kept = 0;
    launch(sleeper(owner.token(), acted), Logger("T"), "GONE");
    launch(awaitAnswerFor(owner.token(), gone), Logger("T"), "GONE");
    launch(sleeper(other.token(), acted), Logger("T"), "OTHER");
    launch(awaitAnswerFor(other.token(), kept), Logger("T"), "OTHER");
    owner.cancel();
    launch(sleeper(owner.token(), acted), Logger("T"), "NEW");
    // Not while the owner cancels (it may be in the middle of its reset), but at the next turn.
    EXPECT_EQ(launchedTasksRunningNames().count("GONE"), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(launchedTasksRunningNames(), (QStringList{"FOR.OWNER", "FOR.OWNER", "NEW", "OTHER", "OTHER"}));
    EXPECT_EQ(acted, 0);
    EXPECT_TRUE(lines.filter("SEVERE").isEmpty()) << lines.join('\n').toStdString();
    clock.advance(1000);
    EXPECT_EQ(acted, 2);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(kept, 42);
    EXPECT_EQ(launchedTasksRunning(), 0);
}

// As the program ends, a handler asleep in a pause is woken and ends there without acting or logging a
// failure; its frame, and the bloc it keeps, are freed. A pause begun after that waits as usual.
TEST_F(RuntimeTest, PausesEndedAsTheProgramEndsFreeTheirTasks) {
    auto bloc = std::make_shared<TestBloc>();
    std::weak_ptr<TestBloc> weak = bloc;
    QStringList states;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] { states << bloc->state()->name; });
    bloc->add<Slow>();
    bloc->add<Slow>();
    bloc.reset();
    ASSERT_EQ(pausesWaiting(), 2);
    cancelPauses();
    EXPECT_EQ(pausesWaiting(), 0);
    EXPECT_EQ(launchedTasksRunning(), 0);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(lines.filter("SEVERE").isEmpty()) << lines.join('\n').toStdString();
    clock.advance(1000);
    EXPECT_TRUE(states.isEmpty());

    bool done = false;
    auto later = [&]() -> QCoro::Task<> {
        auto pause = Clock::instance().sleep(10ms);
        co_await std::move(pause);
        done = true;
    };
    launch(later(), Logger("T"));
    clock.advance(10);
    EXPECT_TRUE(done);
}

TEST_F(RuntimeTest, EscapingExceptionIsLoggedNotLost) {
    auto bloc = std::make_shared<TestBloc>();
    bloc->add<Boom>();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("SEVERE "));
    EXPECT_TRUE(lines.last().contains("handler failed"));
}

TEST_F(RuntimeTest, ViewAppliesTheNewestStateOncePerTurnByItsNumber) {
    auto bloc = std::make_shared<TestBloc>();
    QObject view;
    QStringList applied;
    StateApplier applier(
        bloc.get(), [&] { applied << bloc->state()->name; }, &view);
    applier.applyNow();
    EXPECT_EQ(applied, QStringList{"initial"});
    EXPECT_EQ(bloc->stateSequence(), 0u);

    bloc->add<Twice>();  // two states in the same millisecond: both numbered, the second is applied
    EXPECT_EQ(bloc->stateSequence(), 2u);
    EXPECT_EQ(applied, QStringList{"initial"});
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, (QStringList{"initial", "second"}));
    QCoreApplication::processEvents();
    applier.applyNow();  // nothing new
    EXPECT_EQ(applied.size(), 2);

    bloc->add<Fast>();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.last(), "fast");
    EXPECT_EQ(applier.appliedSequence(), 3u);
}

TEST_F(RuntimeTest, PollerStopsAtFinalValueOrTickLimit) {
    int reads = 0;
    Poller poller(200ms, [&] { return ++reads == 3; });
    poller.start();
    clock.advance(10'000);
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(poller.isActive());

    int forever = 0;
    Poller endless(200ms, [&] {
        ++forever;
        return false;
    });
    endless.start();
    clock.advance(200LL * 20'000);
    EXPECT_EQ(forever, Poller::kTickLimit);
    EXPECT_FALSE(endless.isActive());
}

TEST_F(RuntimeTest, SleepUsesTheInstalledClock) {
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        auto pause = Clock::instance().sleep(900'000ms);
        co_await std::move(pause);
        done = true;
    };
    launch(task(), Logger("T"));
    clock.advance(899'999);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

}  // namespace

// Work done on the pool hands its result back whole, call after call. Run under the thread sanitizer,
// many short calls let the pool's thread and the caller end their parts of a call in either order.
TEST_F(RuntimeTest, WorkOffTheWindowThreadHandsBackItsResult) {
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(test::runToEnd(offThread([i] { return QByteArray(1000 + i, 'x'); })).size(), 1000 + i);
        EXPECT_EQ(test::runToEnd(offThread([i] { return std::vector<int>(i + 1, 3); })).size(), i + 1u);
    }
}

// What the work raises is raised again in its caller. Work its pool drops before it runs (the PDF
// worker's pool, cleared as the program ends) ends its caller with TaskCancelled instead of leaving it
// waiting, while the work already running hands back its result.
TEST_F(RuntimeTest, WorkOffTheWindowThreadRaisesItsFailureAndEndsWhenDropped) {
    EXPECT_THROW(test::runToEnd(offThread([]() -> int { throw std::runtime_error("unreadable"); })),
                 std::runtime_error);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<void> started;
    std::promise<void> release;
    auto running = offThread(pool, [&started, releasing = release.get_future()] {
        started.set_value();
        releasing.wait();
        return 1;
    });
    auto queued = offThread(pool, [] { return 2; });
    started.get_future().wait();
    pool.clear();
    release.set_value();
    EXPECT_THROW(test::runToEnd(std::move(queued)), TaskCancelled);
    EXPECT_EQ(test::runToEnd(std::move(running)), 1);
}
