// Work that may fail, run on a thread of the global pool: its failure is raised again on the thread that
// awaits it, as if the work had run there.
#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/utils/off_thread.h"

namespace velmora {

// Runs `work` on a pool thread and returns its result, or raises what it raised. `work` touches nothing
// that belongs to the calling thread (copies of implicitly shared Qt values may be read there).
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThreadRaising(F work) {
    using Result = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    // Named before it is awaited: g++ 12 destroys a temporary awaited in place twice.
    auto running = offThread([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await std::move(running);
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

}  // namespace velmora
