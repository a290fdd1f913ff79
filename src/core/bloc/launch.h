// Starts a task that nobody awaits. The task keeps running on the event loop; an exception that
// escapes it is logged at SEVERE instead of being lost or ending the program.
#pragma once

#include <QCoroTask>

#include "core/logging/logger.h"

namespace velmora {

namespace detail {
QCoro::Task<> guardTask(QCoro::Task<> task, Logger logger, QString what);
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}
}  // namespace detail

// How many launched tasks have not ended yet (a task whose frame is destroyed unfinished counts as ended).
int launchedTasksRunning();

inline void launch(QCoro::Task<> task, const Logger& logger, const QString& what = QString()) {
    detail::guardTask(std::move(task), logger, what);
}

template <typename T>
void launch(QCoro::Task<T> task, const Logger& logger, const QString& what = QString()) {
    detail::guardTask(detail::discardResult(std::move(task)), logger, what);
}

}  // namespace velmora
