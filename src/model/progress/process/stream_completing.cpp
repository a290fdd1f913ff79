// The process completion progress.
#include "model/progress/process/stream_completing.h"

#include <algorithm>
#include <cmath>

#include "core/logging/trace_event.h"

namespace velmora::process {
namespace {

// Tracks a completion run as a fraction from 0 to 1 and polls the shared signing state for its
// outcome. A run begins with init, which fixes the step size; percentStep then moves the fraction,
// and the percentage text is derived from it. The polled status comes from GlobalSigningState, not
// from the fraction, so a full bar does not end the poll.
const Logger& logger() {
    static const Logger l(QStringLiteral("StreamCompletin"));
    return l;
}

}  // namespace

void StreamCompleting::init(int n) {
    _lastReading.clear();
    // With n at 0 or below this gives one step of size 1, so the division below is never by zero
    // and a single percentStep fills the bar.
    steps = std::max(n, 1);
    percent = 0;
    status = GlobalSigningState::instance().completeStatus;
    step = 1.0 / steps;
}

void StreamCompleting::percentStep(const QString& label) {
    TraceEvent trace(QStringLiteral("STREAM.SIGNING.2 ") + label);
    trace.append(QLatin1Char('|') + QString::number(steps) + QLatin1Char('|') +
                 QString::number(step, 'f', 2) + QLatin1Char('|') + QString::number(percent, 'f', 2));
    percent = std::min(1.0, percent + step);
    trace.append(QLatin1Char('|') + QString::number(percent, 'f', 2));
    trace.traceCall(logger());
}

double StreamCompleting::percentStatus() {
    if (percent < 0) return 0;
    if (percent > 1) {
        status = GlobalSigningState::instance().completeStatus;
        return 1;
    }
    return percent;
}

QString StreamCompleting::percentStatusTxt() {
    return QString::number(std::lround(percentStatus() * 100)) + QStringLiteral(" %");
}

std::unique_ptr<Poller> StreamCompleting::check(std::function<void(CompleteStatusType)> subscriber) const {
    return pollStatus<CompleteStatusType>(
        std::chrono::milliseconds(200),
        [this] {
            // A reading that finds the record as the last one did writes nothing.
            const QString reading = QStringLiteral("STREAM.SIGNING.1 ") +
                                    QString::number(std::lround(percent * 10)) + QLatin1Char('|') +
                                    valueName(status);
            if (reading != _lastReading) {
                VLOG_FINE(logger(), reading);
                _lastReading = reading;
            }
            return GlobalSigningState::instance().completeStatus;
        },
        [](CompleteStatusType s) {
            return s == CompleteStatusType::signed_ || s == CompleteStatusType::completed ||
                   s == CompleteStatusType::failure;
        },
        std::move(subscriber));
}

}  // namespace velmora::process
