// The guard around fire-and-forget tasks.
#include "core/bloc/launch.h"

#include <algorithm>
#include <atomic>
#include <list>

#include "core/utils/coded_exception.h"
#include "core/utils/pauses.h"

namespace velmora {

namespace {

std::atomic<int> running{0};

// The names of the running tasks, for the tests' check that none outlives its test. Tasks start and end
// on the window's thread.
std::list<QString>& runningNames() {
    static std::list<QString> names;
    return names;
}

// Counts a launched task, and keeps its name, for as long as its frame lives.
struct RunningTask {
    explicit RunningTask(const QString& what) : name(runningNames().insert(runningNames().end(), what)) {
        ++running;
    }
    ~RunningTask() {
        runningNames().erase(name);
        --running;
    }
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;
    std::list<QString>::iterator name;
};

}  // namespace

int launchedTasksRunning() {
    return running.load();
}

QStringList launchedTasksRunningNames() {
    QStringList names(runningNames().begin(), runningNames().end());
    names.sort();
    return names;
}

void TaskScope::cancel() {
    ++_scope->generation;
    endWaitsOfGoneOwnersSoon();
}

namespace detail {

QCoro::Task<> guardTask(QCoro::Task<> task, Logger logger, QString what) {
    const RunningTask counted(what);
    try {
        co_await std::move(task);
    } catch (const TaskCancelled&) {
        // Ended early as the program ends: nothing to report.
    } catch (const CodedException& e) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|") + e.code() +
                      QLatin1Char('-') + e.message());
    } catch (const std::exception& e) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|") +
                      QString::fromUtf8(e.what()));
    } catch (...) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|unknown failure"));
    }
}

}  // namespace detail

}  // namespace velmora
