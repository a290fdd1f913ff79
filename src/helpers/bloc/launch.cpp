// The guard around fire-and-forget tasks.
#include "helpers/bloc/launch.h"

#include "helpers/utils/coded_exception.h"

namespace velmora::detail {

// Awaits a task and turns any exception it throws into a severe log line with the label `what`, so
// the failure stops here; the arguments are taken by value because the coroutine may outlive its
// caller's variables.
QCoro::Task<> guardTask(QCoro::Task<> task, Logger logger, QString what) {
    try {
        co_await std::move(task);
    } catch (const CodedException& e) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|") + e.code() + QLatin1Char('-') +
                      e.message());
    } catch (const std::exception& e) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|") + QString::fromUtf8(e.what()));
    } catch (...) {
        logger.severe(QStringLiteral("TASK.FAILED: ") + what + QStringLiteral("|unknown failure"));
    }
}

}  // namespace velmora::detail
