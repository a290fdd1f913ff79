// The injectable clock: every timer, pause and time-out of the program reads it, so tests can replace
// it with a fake and run 900 s time-outs or day changes instantly.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include "core/bloc/launch.h"

namespace velmora {

class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    // Starts (or restarts) the timer: `onTimeout` runs after `ms`, repeatedly when `repeat`.
    virtual void start(qint64 ms, bool repeat) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> onTimeout;
};

class Clock {
public:
    virtual ~Clock() = default;

    static Clock& instance();
    // Test seam: installs a replacement clock (nullptr restores the system clock). The caller keeps
    // ownership and must restore before the replacement is destroyed.
    static void setForTests(Clock* clock);

    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Milliseconds since the epoch; the system clock reads them without the time-zone lookup that local
    // time costs.
    virtual qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    virtual std::unique_ptr<ClockTimer> createTimer();

    // A pause of `ms` on the event loop. A pause of an owner's task, given its token, ends early once the
    // owner is reset or gone, and the task ends there (TaskCancelled).
    QCoro::Task<> sleep(std::chrono::milliseconds ms, TaskToken owner = {});
};

}  // namespace velmora
