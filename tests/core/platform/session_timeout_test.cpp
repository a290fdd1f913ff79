// The session-timeout watcher on the fake clock: 900 s after the last counted press, presses within
// 1 s of a counted one not counted, and the focus-loss timeout on return after more than 900 s away.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWindow>

#include "core/platform/session_timeout_manager.h"
#include "support/fake_clock.h"

using namespace velmora;

namespace {

class SessionTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.install();
        manager = std::make_unique<SessionTimeoutManager>(SessionConfig{900'000, 900'000}, 1000);
        spy = std::make_unique<QSignalSpy>(manager.get(), &SessionTimeoutManager::timedOut);
    }
    QList<SessionTimeoutState> reports() {
        QList<SessionTimeoutState> list;
        for (const auto& args : *spy) list << args.at(0).value<SessionTimeoutState>();
        return list;
    }
    test::FakeClock clock;
    std::unique_ptr<SessionTimeoutManager> manager;
    std::unique_ptr<QSignalSpy> spy;
};

}  // namespace

TEST_F(SessionTimeoutTest, NoPressNoInactivityTimeout) {
    clock.advance(3'600'000);
    EXPECT_TRUE(spy->isEmpty());
}

TEST_F(SessionTimeoutTest, InactivityTimeoutFollowsTheLastCountedPress) {
    struct Case {
        qint64 secondPressAfterMs;  // after the first press
        qint64 timeoutAtMs;         // after the first press
    };
    // A press less than 1 s after a counted one does not postpone; one at 1 s or later does.
    const Case cases[] = {{500, 900'000}, {999, 900'000}, {1000, 901'000}, {300'000, 1'200'000}};
    for (const Case& c : cases) {
        SetUp();
        manager->recordActivity();
        clock.advance(c.secondPressAfterMs);
        manager->recordActivity();
        clock.advance(c.timeoutAtMs - c.secondPressAfterMs - 1);
        EXPECT_TRUE(spy->isEmpty()) << c.secondPressAfterMs;
        clock.advance(1);
        EXPECT_EQ(reports(), QList<SessionTimeoutState>{SessionTimeoutState::userInactivity})
            << c.secondPressAfterMs;
        // Reported once; the watcher keeps running.
        clock.advance(2'000'000);
        EXPECT_EQ(spy->size(), 1);
    }
}

TEST_F(SessionTimeoutTest, FocusLossTimesOutOnlyAfterMoreThan900Seconds) {
    for (qint64 away : {899'000, 900'000, 901'000}) {
        SetUp();
        manager->applicationStateChanged(Qt::ApplicationInactive);
        clock.advance(100'000);
        manager->applicationStateChanged(Qt::ApplicationHidden);  // still away: the first departure holds
        clock.advance(away - 100'000);
        manager->applicationStateChanged(Qt::ApplicationActive);
        if (away > 900'000)
            EXPECT_EQ(reports(), QList<SessionTimeoutState>{SessionTimeoutState::appFocusTimeout}) << away;
        else
            EXPECT_TRUE(spy->isEmpty()) << away;
        // A return without a departure reports nothing.
        manager->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_LE(spy->size(), 1);
    }
}

TEST_F(SessionTimeoutTest, APressOnAnyWindowCountsOnce) {
    manager->watchApplication();
    QWindow window;
    window.resize(200, 100);
    window.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_TRUE(manager->inactivityTimerRunning());
    clock.advance(900'000);
    EXPECT_EQ(reports(), QList<SessionTimeoutState>{SessionTimeoutState::userInactivity});
}
