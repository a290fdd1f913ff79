// Writing the process twin's trace lines.
#include "clients/signing_service/process/trace_call.h"

namespace velmora::process {

// Writes one log line per call and picks its level from the outcome. A successful call logs only
// the base trace; otherwise a missing answer gives "RES:NULL" at SEVERE, while a refusal with both
// texts stays at INFO.
void TraceCall::traceCall(const Logger& logger, const std::optional<QString>& request,
                          const std::optional<QString>& answer) const {
    if (success) {
        VLOG_FINE(logger, debug());
        return;
    }
    const QString line = debug() + QStringLiteral("   -   REQ:") + request.value_or(QStringLiteral("NULL")) +
                         QStringLiteral("   -   RES:") + answer.value_or(QStringLiteral("NULL"));
    if (request && answer)
        VLOG_INFO(logger, line);
    else
        VLOG_SEVERE(logger, line);
}

}  // namespace velmora::process
