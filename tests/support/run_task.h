// The clients' tests' name for running a task to its end; the shared helper does the work.
#pragma once

#include "support/test_env.h"

namespace velmora::test {

template <typename T>
T runToEnd(QCoro::Task<T>&& task) {
    return runTask(std::move(task));
}

inline void runToEnd(QCoro::Task<>&& task) {
    runTask(std::move(task));
}

}  // namespace velmora::test
