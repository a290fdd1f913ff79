// Work that would pause the window while it runs (decoding a large document, reading a file) goes to a
// thread of the global pool; the coroutine that awaits it goes on, on its own thread, with the result.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>

#include "core/utils/thread_handoff.h"

namespace velmora {

// Runs `work` on a pool thread and returns its result. `work` reports failures in its result rather than
// by throwing, and touches nothing that belongs to the calling thread (copies of implicitly shared Qt
// values, such as QByteArray and QString, may be read there).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    using Result = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    startHandedOff(*QThreadPool::globalInstance(), [promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        // The result is handed back before the future finishes, which is what resumes the
        // caller.
        handOff(promise.get());
        promise->finish();
    });
    // Awaited as a future without a value: the result is read only once it is taken over.
    co_await QFuture<void>(future);
    takeOver(promise.get());
    co_return future.takeResult();
}

}  // namespace velmora
