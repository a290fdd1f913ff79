// The process signing progress.
#include "model/progress/process/stream_signing.h"

#include <algorithm>

#include "core/logging/trace_event.h"

namespace velmora::process {

// Advances the local signing progress by a fixed 0.05 and traces the value before and after, while
// reset starts a run again.
void StreamSigning::percentStep(const QString& label) {
    static const Logger logger(QStringLiteral("StreamSigning  "));
    TraceEvent trace(QStringLiteral("ON.PROCESSING.PERCENT ") + label);
    trace.append(QLatin1Char('|') + QString::number(steps) + QStringLiteral("|0.05|") +
                 QString::number(percent));
    // The increment ignores the steps and step fields, which do not set the pace: from 0.5, one
    // call gives 0.55.
    percent = std::min(1.0, percent + 0.05);
    trace.append(QLatin1Char('|') + QString::number(percent));
    trace.traceCall(logger);
}

void StreamSigning::reset() {
    status = SigningStatusType::processing;
    percent = 0;
}

}  // namespace velmora::process
