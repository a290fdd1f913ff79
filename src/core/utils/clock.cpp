// The system clock over QTimer, and the awaitable pause built on the clock's timers, which the program's end
// cuts short (pauses.h).
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <list>
#include <optional>

#include "core/utils/pauses.h"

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

// A pause on the window's thread: its task's frame while it waits, its place among the pauses waiting, and
// whether it was ended early. A frame destroyed while it waits takes its pause off the list.
struct Pause {
    Pause();
    ~Pause() { leave(); }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    void leave();

    const quint64 serial;
    std::coroutine_handle<> waiting;
    std::optional<std::list<Pause*>::iterator> entry;
    bool cancelled = false;
};

// The pauses waiting now, in the order they began.
std::list<Pause*>& pausesWaitingNow() {
    static std::list<Pause*> pauses;
    return pauses;
}

Pause::Pause()
    : serial([] {
          static quint64 next = 0;
          return ++next;
      }()) {}

void Pause::leave() {
    if (!entry) return;
    pausesWaitingNow().erase(*entry);
    entry.reset();
}

// The first pause under an application connects its quitting to the end of every pause, once.
void cancelPausesWhenQuitting() {
    static QPointer<QCoreApplication> connected;
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application || connected == application) return;
    connected = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &cancelPauses);
}

struct SleepAwaiter {
    ClockTimer* timer;
    Pause* pause;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        pause->waiting = handle;
        auto& pauses = pausesWaitingNow();
        pause->entry = pauses.insert(pauses.end(), pause);
        Pause* const ended = pause;
        timer->onTimeout = [ended] {
            ended->leave();
            ended->waiting.resume();
        };
        timer->start(ms, false);
    }
    void await_resume() const {
        if (pause->cancelled) throw TaskCancelled{};
    }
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
    cancelPausesWhenQuitting();
    const std::unique_ptr<ClockTimer> timer = createTimer();
    Pause pause;
    co_await SleepAwaiter{timer.get(), &pause, ms.count()};
}

void cancelPauses() {
    // One at a time, each looked up again: a resumed task may end other pauses' frames as it unwinds, or
    // begin a new pause, which waits for the next call.
    auto& pauses = pausesWaitingNow();
    const quint64 last = pauses.empty() ? 0 : pauses.back()->serial;
    for (;;) {
        const auto found =
            std::find_if(pauses.begin(), pauses.end(), [last](const Pause* p) { return p->serial <= last; });
        if (found == pauses.end()) return;
        Pause* const pause = *found;
        pause->leave();
        pause->cancelled = true;
        // The resumed task unwinds and destroys its timer, so the timer's callback never runs.
        pause->waiting.resume();
    }
}

int pausesWaiting() {
    return static_cast<int>(pausesWaitingNow().size());
}

}  // namespace velmora
