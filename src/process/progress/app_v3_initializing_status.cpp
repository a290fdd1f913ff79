// The start-up poller.
#include "process/progress/app_v3_initializing_status.h"

#include "core/logging/logger.h"

namespace velmora::process {

// Polls the application status on the shared GlobalSigningState board every 200 ms for a
// subscriber, until it reads initialized or failure.
AppV3StateType AppV3InitializingStatus::status() const {
    return GlobalSigningState::instance().appStatus;
}

std::unique_ptr<Poller> AppV3InitializingStatus::check(std::function<void(AppV3StateType)> subscriber) const {
    static const Logger logger(QStringLiteral("AppV3InitStatus"));
    // The reading function captures this, so the object must outlive the polling.
    return pollStatus<AppV3StateType>(
        std::chrono::milliseconds(200),
        [this, count = 0]() mutable {
            const GlobalSigningState& board = GlobalSigningState::instance();
            const AppV3StateType reading = status();
            VLOG_FINE(logger, QStringLiteral("ON.INITIALIZE.STREAM.INITIALIZING ") + valueName(reading) +
                                  QStringLiteral(" : ") + QString::number(count) + QLatin1Char(' ') +
                                  valueName(board.appStatus) + QLatin1Char('|') +
                                  valueName(board.processStatus));
            // Counting after the log line numbers the first reading 0; the count lives in the
            // lambda, so each call of check starts anew.
            ++count;
            return reading;
        },
        [](AppV3StateType s) { return s == AppV3StateType::initialized || s == AppV3StateType::failure; },
        std::move(subscriber));
}

}  // namespace velmora::process
