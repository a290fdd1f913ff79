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
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await future;
}

}  // namespace velmora
