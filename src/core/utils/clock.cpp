// The system clock over QTimer, and the awaitable pause built on the clock's timers.
#include "core/utils/clock.h"

#include <QTimer>

namespace velmora {
namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer() : _timer(new QTimer) {
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, [this] {
            // A copy: the callback may destroy this timer (a finished pause does).
            if (auto callback = onTimeout) callback();
        });
    }
    // The QTimer may be emitting right now; it is disconnected and deleted once control is back in the
    // event loop.
    ~QtClockTimer() override {
        _timer->stop();
        QObject::disconnect(_timer, nullptr, nullptr, nullptr);
        _timer->deleteLater();
    }
    void start(qint64 ms, bool repeat) override {
        _timer->setSingleShot(!repeat);
        _timer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    }
    void stop() override { _timer->stop(); }
    bool isActive() const override { return _timer->isActive(); }

private:
    QTimer* _timer;
};

// The system clock: local time from Qt, epoch milliseconds straight from the system time.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

Clock* g_clockOverride = nullptr;

struct SleepAwaiter {
    ClockTimer* timer;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        timer->onTimeout = [handle] { handle.resume(); };
        timer->start(ms, false);
    }
    void await_resume() noexcept {}
};

}  // namespace

Clock& Clock::instance() {
    static SystemClock systemClock;
    return g_clockOverride ? *g_clockOverride : systemClock;
}

void Clock::setForTests(Clock* clock) {
    g_clockOverride = clock;
}

std::unique_ptr<ClockTimer> Clock::createTimer() {
    return std::make_unique<QtClockTimer>();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds ms) {
    // The timer is a local of the frame and the awaiter stays trivial: GCC 12 mishandles non-trivial
    // temporaries inside co_await expressions.
    const std::unique_ptr<ClockTimer> timer = createTimer();
    co_await SleepAwaiter{timer.get(), ms.count()};
}

}  // namespace velmora
