// The process completion progress.
#include "v3/logic/stream_completing.h"

#include "helpers/utils/trace_event.h"

namespace velmora::process {

// Tracks a run's progress as a fraction: init() sets the size of a step and percentStep() adds one
// and traces it. With n = 4 each step adds 0.25; an n of zero or less gives one step of 1 and
// avoids dividing by zero.
void StreamCompleting::init(int n) {
    steps = n;
    percent = 0;
    step = n > 0 ? 1.0 / n : 1.0;
}

void StreamCompleting::percentStep(const QString& label) {
    static const Logger logger(QStringLiteral("StreamCompletin"));
    TraceEvent trace(QStringLiteral("STREAM.SIGNING.2 ") + label);
    // The old value is written before the addition below, the new one after it.
    trace.append(QLatin1Char('|') + QString::number(steps) + QLatin1Char('|') +
                 QString::number(step, 'f', 2) + QLatin1Char('|') + QString::number(percent, 'f', 2));
    percent = percent >= 1 ? 1 : percent + step;
    trace.append(QLatin1Char('|') + QString::number(percent, 'f', 2));
    trace.traceCall(logger);
}

}  // namespace velmora::process
