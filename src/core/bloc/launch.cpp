// The guard around fire-and-forget tasks.
#include "core/bloc/launch.h"

#include <atomic>

#include "core/utils/coded_exception.h"

namespace velmora {

namespace {

std::atomic<int> running{0};

// Counts a launched task for as long as its frame lives.
struct RunningTask {
    RunningTask() { ++running; }
    ~RunningTask() { --running; }
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;
};

}  // namespace

int launchedTasksRunning() {
    return running.load();
}

namespace detail {

QCoro::Task<> guardTask(QCoro::Task<> task, Logger logger, QString what) {
    const RunningTask counted;
    try {
        co_await std::move(task);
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
