// The standalone signing progress.
#include "model/progress/standalone/sign_progress_status.h"

#include <cmath>

#include "core/logging/trace_event.h"

namespace velmora::standalone {

// Keeps the progress of one standalone signing run: init sets the step size, percentStep adds to
// the fraction and traces it, and check hands the status to a callback on a timer. Fraction and
// status are independent here, so reaching 1 does not change the status; whoever runs the signing
// has to set it.
QString toString(SignProgressStatusType type) {
    switch (type) {
        case SignProgressStatusType::processing:
            return QStringLiteral("SignProgressStatusType.processing");
        case SignProgressStatusType::failed:
            return QStringLiteral("SignProgressStatusType.failed");
        case SignProgressStatusType::signed_:
            return QStringLiteral("SignProgressStatusType.signed");
        case SignProgressStatusType::completing:
            return QStringLiteral("SignProgressStatusType.completing");
        case SignProgressStatusType::completed:
            return QStringLiteral("SignProgressStatusType.completed");
        case SignProgressStatusType::error:
            return QStringLiteral("SignProgressStatusType.error");
    }
    return {};
}

void SignProgressStatus::init(int n) {
    count = n;
    percent = 0;
    status = SignProgressStatusType::processing;
    // A count of 0 or less would make the division meaningless, so the first step then goes
    // straight to 1; count itself keeps the value given.
    step = n > 0 ? 1.0 / n : 1.0;
}

void SignProgressStatus::percentStep(const QString& tag) {
    static const Logger logger(QStringLiteral("ProgressStatus "));
    TraceEvent trace(QStringLiteral("ON.PROCESSING.PERCENT ") + tag);
    trace.append(QLatin1Char('|') + QString::number(count) + QLatin1Char('|') +
                 QString::number(step, 'f', 2) + QLatin1Char('|') + QString::number(percent));
    // The sum is not capped, so rounding can leave it slightly above 1; the text below clamps for
    // that reason.
    percent = percent >= 1 ? 1 : percent + step;
    trace.append(QLatin1Char('|') + QString::number(percent));
    trace.traceCall(logger);
}

QString SignProgressStatus::percentStatusTxt() const {
    const double clamped = std::clamp(percent, 0.0, 1.0);
    // Halves round up: one step of eight is 0.125, or 12.5, and shows as 13 %.
    return QString::number(static_cast<int>(std::lround(clamped * 100))) + QStringLiteral(" %");
}

std::unique_ptr<Poller> SignProgressStatus::check(
    std::function<bool(SignProgressStatusType)> onReading) const {
    auto poller =
        std::make_unique<Poller>(std::chrono::milliseconds(200),
                                 [this, onReading = std::move(onReading)] { return onReading(status); });
    poller->start();
    return poller;
}

}  // namespace velmora::standalone
