// The pauses of Clock::sleep that are waiting, and their early end as the program ends or as the owner a
// task waits for goes.
#pragma once

#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/bloc/launch.h"

namespace velmora {

// Thrown where a task waits in a pause that ended early because the program is ending, or because the
// owner it waits for went: the task ends there without acting, and its frame is freed. Not a
// std::exception, so a handler's catch of failures lets it pass (a handler that catches everything
// throws it on); the guard of launched tasks ends the task quietly.
struct TaskCancelled {};

// Called first in every catch (...): raises the exception being handled again when it is a cancellation,
// so that the handler goes on only for a failure. scripts/check_rules fails on a catch-all that neither
// calls it first, nor ends with `throw;`, nor follows a handler of TaskCancelled, nor carries the exception
// whole (std::current_exception()) to where it is raised again.
inline void passOnCancellation() {
    try {
        throw;
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // A failure: the calling handler deals with it.
    }
}

// A wait of our own code other than a pause (a remote call's answer) that the program's end cuts short
// as well: while this object lives, cancelPauses() calls `end` once, which resumes the waiting task so that
// it throws TaskCancelled. Pauses register themselves the same way. A wait for `owner` is also ended so
// once the owner's scope is cancelled (reset or gone), at the event loop's next turn.
class EndedWithPauses {
public:
    explicit EndedWithPauses(std::function<void()> end, TaskToken owner = {});
    ~EndedWithPauses();
    EndedWithPauses(const EndedWithPauses&) = delete;
    EndedWithPauses& operator=(const EndedWithPauses&) = delete;

private:
    friend void endWaits(bool onlyOfGoneOwners);
    void leave();

    const unsigned long long _serial;
    std::function<void()> _end;
    const TaskToken _owner;
    std::optional<std::list<EndedWithPauses*>::iterator> _entry;
};

// Ends every pause still waiting with TaskCancelled. The application's quitting calls it, once the first
// pause under it began.
void cancelPauses();
// Ends, at the event loop's next turn, the waits of owners whose scope was cancelled by then. Called by
// TaskScope::cancel(); not at once, since an owner cancels its scope while it is being reset or destroyed,
// and the tasks it wakes unwind their frames.
void endWaitsOfGoneOwnersSoon();
// How many waits, pauses included, the program's end would cut short now.
int pausesWaiting();

namespace detail {

// What an owner's task waits for through forOwner(): its outcome, and the task waiting for it, if any.
template <typename T>
struct OwnedWait {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::coroutine_handle<> waiting;
    bool done = false;
    bool cancelled = false;
    std::optional<Value> value;
    std::exception_ptr failure;

    void wake() {
        if (auto handle = std::exchange(waiting, {})) handle.resume();
    }
};

// Runs `task` to its end and keeps its outcome; it resumes the waiting task only while one waits.
template <typename T>
QCoro::Task<> runOwnedWait(std::shared_ptr<OwnedWait<T>> wait, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            wait->value.emplace(true);
        } else {
            wait->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        wait->failure = std::current_exception();
    }
    wait->done = true;
    wait->wake();
}

// A trivial awaiter (GCC 12 mishandles non-trivial temporaries in co_await expressions).
template <typename T>
struct OwnedWaitAwaiter {
    OwnedWait<T>* wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiting = handle; }
    void await_resume() const {
        if (wait->cancelled) throw TaskCancelled{};
    }
};

}  // namespace detail

// Awaits `task` (a remote call, an analysis) for an owner: once the owner is reset or gone (at the event
// loop's next turn), or as the program ends, the awaiting task is woken and ends there (TaskCancelled),
// without waiting for `task`'s answer. `task` itself runs on to its end, and what it gives then is dropped:
// it must keep alive what it works on.
template <typename T>
QCoro::Task<T> forOwner(TaskToken owner, QCoro::Task<T> task) {
    auto wait = std::make_shared<detail::OwnedWait<T>>();
    // Launched, so it counts among the running tasks until it ends; it keeps every failure itself.
    launch(detail::runOwnedWait(wait, std::move(task)), Logger(QStringLiteral("Tasks")),
           QStringLiteral("FOR.OWNER"));
    detail::OwnedWait<T>* const w = wait.get();
    const EndedWithPauses ending(
        [w] {
            w->cancelled = true;
            w->wake();
        },
        std::move(owner));
    detail::OwnedWaitAwaiter<T> answeredOrEnded{w};
    co_await answeredOrEnded;
    if (wait->failure) std::rethrow_exception(wait->failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*wait->value);
}

}  // namespace velmora
