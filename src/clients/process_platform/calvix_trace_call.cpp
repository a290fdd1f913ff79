// Trace lines of the process platform client.
#include "clients/process_platform/calvix_trace_call.h"

namespace velmora::calvix {

// Logs a finished call at a level chosen by `success`, which starts false: unless the caller sets
// it, the call is logged as SEVERE with both texts as given.
void TraceCall::traceCall(const Logger& logger, const std::optional<QString>& request,
                          const std::optional<QString>& answer) const {
    if (success) {
        VLOG_FINEST(logger, debug());
        return;
    }
    VLOG_SEVERE(logger, debug() + QLatin1Char('|') + request.value_or(QStringLiteral("NULL")) +
                            QLatin1Char('|') + answer.value_or(QStringLiteral("NULL")));
}

}  // namespace velmora::calvix
