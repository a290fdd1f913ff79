// The system clock over QTimer, and the awaitable pause built on the clock's timers, which the program's end
// cuts short (pauses.h).
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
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

// A test's clock, read by work on pool threads (an analysis dates its records) while a test sets or
// clears it.
std::atomic<Clock*> g_clockOverride = nullptr;

// The waits that the program's end cuts short, in the order they began.
std::list<EndedWithPauses*>& waitsNow() {
    static std::list<EndedWithPauses*> waits;
    return waits;
}

unsigned long long nextSerial() {
    static unsigned long long next = 0;
    return ++next;
}

// The first pause under an application connects its quitting to the end of every pause, once.
void cancelPausesWhenQuitting() {
    static QPointer<QCoreApplication> connected;
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application || connected == application) return;
    connected = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &cancelPauses);
}

// A pause's state in its frame: the waiting task, and whether the program's end resumed it.
struct Pause {
    std::coroutine_handle<> waiting;
    bool cancelled = false;
};

struct SleepAwaiter {
    ClockTimer* timer;
    Pause* pause;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        pause->waiting = handle;
        timer->onTimeout = [handle] { handle.resume(); };
        timer->start(ms, false);
    }
    void await_resume() const {
        if (pause->cancelled) throw TaskCancelled{};
    }
};

}  // namespace

Clock& Clock::instance() {
    static SystemClock systemClock;
    Clock* override = g_clockOverride.load();
    return override ? *override : systemClock;
}

void Clock::setForTests(Clock* clock) {
    g_clockOverride = clock;
}

std::unique_ptr<ClockTimer> Clock::createTimer() {
    return std::make_unique<QtClockTimer>();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds ms, TaskToken owner) {
    // The timer is a local of the frame and the awaiter stays trivial: GCC 12 mishandles non-trivial
    // temporaries inside co_await expressions.
    cancelPausesWhenQuitting();
    const std::unique_ptr<ClockTimer> timer = createTimer();
    Pause pause;
    Pause* const p = &pause;
    // Ended early, the task unwinds and destroys its timer, so the timer's callback never runs.
    const EndedWithPauses ending(
        [p] {
            p->cancelled = true;
            p->waiting.resume();
        },
        owner);
    SleepAwaiter asleep{timer.get(), &pause, ms.count()};
    co_await asleep;
}

EndedWithPauses::EndedWithPauses(std::function<void()> end, TaskToken owner)
    : _serial(nextSerial()), _end(std::move(end)), _owner(std::move(owner)) {
    auto& waits = waitsNow();
    _entry = waits.insert(waits.end(), this);
    // A task that goes on after its owner went, to a new wait for it, ends there as well.
    if (_owner.cancelled()) endWaitsOfGoneOwnersSoon();
}

EndedWithPauses::~EndedWithPauses() {
    leave();
}

void EndedWithPauses::leave() {
    if (!_entry) return;
    waitsNow().erase(*_entry);
    _entry.reset();
}

// Ends the waits begun so far (of gone owners only, when `onlyOfGoneOwners`), one at a time, each looked
// up again: a resumed task may end other waits' frames as it unwinds, or begin a new wait, which waits for
// the next call.
void endWaits(bool onlyOfGoneOwners) {
    auto& waits = waitsNow();
    const unsigned long long last = waits.empty() ? 0 : waits.back()->_serial;
    for (;;) {
        const auto found = std::find_if(waits.begin(), waits.end(), [&](const EndedWithPauses* w) {
            return w->_serial <= last && (!onlyOfGoneOwners || w->_owner.cancelled());
        });
        if (found == waits.end()) return;
        EndedWithPauses* const wait = *found;
        wait->leave();
        // A copy: the resumed task destroys the wait, and its callback with it.
        const std::function<void()> end = wait->_end;
        end();
    }
}

void cancelPauses() {
    endWaits(false);
}

void endWaitsOfGoneOwnersSoon() {
    // One pass for every cancel of this turn. Waits begin and end on the window's thread: a scope
    // cancelled on another leaves its tasks to their next step. Without an event loop (the program's very
    // end) nothing resumes: the waits end as the program's do.
    static QPointer<QCoreApplication> queuedFor;
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application || queuedFor == application || QThread::currentThread() != application->thread() ||
        waitsNow().empty())
        return;
    queuedFor = application;
    QMetaObject::invokeMethod(
        application,
        [] {
            queuedFor = nullptr;
            endWaits(true);
        },
        Qt::QueuedConnection);
}

int pausesWaiting() {
    return static_cast<int>(waitsNow().size());
}

}  // namespace velmora
