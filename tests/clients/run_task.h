// Runs a task to its end on a nested event loop and passes on the exception it ended with (QCoro 0.8's
// waitFor never returns from a task that throws).
#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

namespace velmora::test {

template <typename T>
T runToEnd(QCoro::Task<T>&& task) {
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr* out) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void runToEnd(QCoro::Task<>&& task) {
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<> inner, std::exception_ptr* out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velmora::test
