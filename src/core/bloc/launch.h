// Starts a task that nobody awaits. The task keeps running on the event loop; an exception that
// escapes it is logged at SEVERE instead of being lost or ending the program.
//
// A task started for an owner (a service, a document, a set of presets) takes a TaskToken from the
// owner's TaskScope. When the owner is reset or destroyed the scope cancels its tokens, and the task ends
// at its next step without touching the owner. A task asleep in a pause given its token, or waiting for
// another task through forOwner(), is woken then (at the event loop's next turn) and ends there
// (TaskCancelled, pauses.h). Other waits cannot be stopped where they wait (what the task waits for would
// resume a destroyed frame), so the task checks its token after each wait that the owner may not outlive.
// Tasks of widgets guard themselves with a QPointer in the same way.
#pragma once

#include <QCoroTask>
#include <QStringList>
#include <memory>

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
// What the launched tasks that have not ended yet were started for, sorted: the `what` of each.
QStringList launchedTasksRunningNames();

inline void launch(QCoro::Task<> task, const Logger& logger, const QString& what = QString()) {
    detail::guardTask(std::move(task), logger, what);
}

template <typename T>
void launch(QCoro::Task<T> task, const Logger& logger, const QString& what = QString()) {
    detail::guardTask(detail::discardResult(std::move(task)), logger, what);
}

// Whether the owner a task started for is still the one it started for. Read on the window's thread,
// where tasks resume. A default token belongs to no owner and is never cancelled.
class TaskToken {
public:
    TaskToken() = default;
    bool cancelled() const { return _scope && _scope->generation != _generation; }

private:
    friend class TaskScope;
    struct Scope {
        quint64 generation = 0;
    };
    TaskToken(std::shared_ptr<const Scope> scope, quint64 generation)
        : _scope(std::move(scope)), _generation(generation) {}
    std::shared_ptr<const Scope> _scope;
    quint64 _generation = 0;
};

// The tasks of one owner: the tokens given out before cancel(), or before the scope's end, are cancelled;
// tokens given out after a cancel() belong to the owner's new state. An owner's tasks are its own: a copy
// of the owner starts with none, and an owner assigned over (reset to a new value) cancels its own.
class TaskScope {
public:
    TaskScope() : _scope(std::make_shared<TaskToken::Scope>()) {}
    ~TaskScope() { cancel(); }
    TaskScope(const TaskScope&) : TaskScope() {}
    TaskScope& operator=(const TaskScope&) {
        cancel();
        return *this;
    }

    TaskToken token() const { return TaskToken(_scope, _scope->generation); }
    void cancel();

private:
    std::shared_ptr<TaskToken::Scope> _scope;
};

}  // namespace velmora
