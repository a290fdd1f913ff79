// Work that would pause the window while it runs (decoding a large document, reading a file) goes to a
// thread of the global pool; the coroutine that awaits it goes on, on its own thread, with the result.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/utils/thread_handoff.h"

namespace velmora {

// Runs `work` on a pool thread and returns its result. `work` reports failures in its result rather than
// by throwing, and touches nothing that belongs to the calling thread (copies of implicitly shared Qt
// values, such as QByteArray and QString, may be read there).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    using Result = std::invoke_result_t<F>;
    // The result travels in a slot of our own; the future only says that it is there. A future with a
    // value keeps it in Qt's result store, which the last holder of the future clears: that could be the
    // pool's thread, as it drops its promise, while the caller's wait still holds the future and frees it
    // later on the caller's thread. Both threads own the call, so a caller that stopped caring (its owner
    // went meanwhile) still leaves the pool's thread a live promise to finish.
    struct Call {
        QPromise<void> done;
        std::optional<Result> result;
        // Freed by whichever thread lets go of it last: that one has seen what the other did with it.
        ~Call() { takeOver(this); }
    };
    auto call = std::make_shared<Call>();
    QFuture<void> finished = call->done.future();
    call->done.start();
    startHandedOff(*QThreadPool::globalInstance(), [call, work = std::move(work)]() mutable {
        call->result.emplace(work());
        // The result is handed back before the future finishes, which is what resumes the caller.
        handOff(call.get());
        call->done.finish();
    });
    co_await finished;
    takeOver(call.get());
    Result result = std::move(*call->result);
    call->result.reset();
    // The result moved out is handed on too, for the pool's thread, should it free the call after this.
    handOff(call.get());
    co_return std::move(result);
}

}  // namespace velmora
