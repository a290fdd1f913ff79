// Work that would pause the window while it runs (decoding a large document, reading a file, drawing a
// PDF page) goes to a thread of a pool; the coroutine that awaits it goes on, on its own thread and from
// its event loop, with the result, or with what the work raised.
#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/utils/pauses.h"
#include "core/utils/thread_handoff.h"

namespace velmora {

namespace detail {

// One piece of work handed to a pool. The result travels in a slot of our own; the future only says
// that it is there. A future with a value keeps it in Qt's result store, which the last holder of the
// future clears: that could be the pool's thread, as it drops its promise, while the caller's wait still
// holds the future and frees it later on the caller's thread. Both threads own the call, so a caller
// that stopped caring (its owner went meanwhile) still leaves the pool's thread a live promise to finish.
template <typename R>
struct PoolCall {
    QPromise<void> done;
    std::optional<R> result;
    std::exception_ptr failure;
    // Freed by whichever thread lets go of it last: that one has seen what the other did with it.
    ~PoolCall() { takeOver(this); }
};

// What the pool keeps of a call until its thread runs it. Run, it fills the call; dropped unrun (the
// pool cleared as the program ends), it ends the call with a cancellation, so that the caller is not
// left waiting.
template <typename R, typename F>
class PoolCallRun {
public:
    PoolCallRun(std::shared_ptr<PoolCall<R>> call, F work) : _call(std::move(call)), _work(std::move(work)) {}
    PoolCallRun(PoolCallRun&&) = default;
    PoolCallRun& operator=(PoolCallRun&&) = delete;
    ~PoolCallRun() {
        if (_call) finish(std::make_exception_ptr(TaskCancelled{}));
    }

    void operator()() {
        std::exception_ptr failure;
        try {
            _call->result.emplace(_work());
        } catch (...) {
            failure = std::current_exception();
        }
        finish(std::move(failure));
    }

private:
    void finish(std::exception_ptr failure) {
        const std::shared_ptr<PoolCall<R>> call = std::exchange(_call, nullptr);
        call->failure = std::move(failure);
        // The result is handed back before the future finishes, which is what resumes the caller.
        handOff(call.get());
        call->done.finish();
    }

    std::shared_ptr<PoolCall<R>> _call;
    F _work;
};

// Resumes the awaiting coroutine from its event loop once the future has finished, never inside the call
// that awaits it, even when the work was done before: an answer ready at once would otherwise run the
// caller's continuation on the stack of whatever started the work. A future's watcher always reports
// through the event loop, so each answer takes exactly one event. Trivial, as g++ 12 wants an awaiter.
struct PoolCallFinished {
    const QFuture<void>* finished;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        // The watcher outlives its own signal: the resumed caller may end before the signal returns.
        auto* watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(*finished);
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

// Work started on a pool, seen from the thread that started it.
template <typename R>
class PoolWork {
public:
    explicit PoolWork(std::shared_ptr<detail::PoolCall<R>> call)
        : _call(std::move(call)), _finished(_call->done.future()) {}

    // Finishes once the work has ended, or was dropped unrun.
    const QFuture<void>& finished() const { return _finished; }

    // Once finished(): the work's result, moved out, or what it raised (TaskCancelled when its pool
    // dropped it unrun). Taken once.
    R take() {
        takeOver(_call.get());
        // The failure is moved out, so that the caller's thread frees it, not the pool's thread that may free
        // the call after this.
        if (std::exception_ptr failure = std::exchange(_call->failure, nullptr)) {
            handOff(_call.get());
            std::rethrow_exception(failure);
        }
        R result = std::move(*_call->result);
        _call->result.reset();
        // What was moved out is handed on too, for the pool's thread, should it free the call after this.
        handOff(_call.get());
        return result;
    }

private:
    std::shared_ptr<detail::PoolCall<R>> _call;
    QFuture<void> _finished;
};

// Starts `work` on a thread of `pool`; the caller learns its end from finished() and takes its outcome
// with take(). `work` touches nothing that belongs to the calling thread (copies of implicitly shared Qt
// values, such as QByteArray and QString, may be read there).
template <typename F>
PoolWork<std::invoke_result_t<F>> startOffThread(QThreadPool& pool, F work) {
    using Result = std::invoke_result_t<F>;
    static_assert(!std::is_void_v<Result>, "the work gives a value");
    auto call = std::make_shared<detail::PoolCall<Result>>();
    call->done.start();
    PoolWork<Result> started(call);
    startHandedOff(pool, detail::PoolCallRun<Result, F>(std::move(call), std::move(work)));
    return started;
}

// Runs `work` on a thread of `pool` and returns its result, or raises what it raised, as if the work
// had run on the caller's thread. The work starts at once, before the caller first awaits the task.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(QThreadPool& pool, F work) {
    auto started = startOffThread(pool, std::move(work));
    const detail::PoolCallFinished finished{&started.finished()};
    co_await finished;
    co_return started.take();
}

// The same on a thread of the program's global pool.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    return offThread(*QThreadPool::globalInstance(), std::move(work));
}

// Lets go of `value` on a thread of the global pool, so that freeing a large structure (the analysis of a
// file of a thousand revisions) does not hold the caller's thread. Where it was the last reference, the
// value is freed there; the value touches nothing that belongs to the caller's thread.
template <typename T>
void releaseOffThread(std::shared_ptr<T> value) {
    if (!value) return;
    startOffThread(*QThreadPool::globalInstance(), [doomed = std::move(value)]() mutable {
        doomed.reset();
        return true;
    });
}

}  // namespace velmora
