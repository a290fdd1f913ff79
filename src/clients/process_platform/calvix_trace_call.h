// The per-call trace of the process platform client: the tag and details, the elapsed time and
// whether the answer reported success.
#pragma once

#include <QString>
#include <optional>

#include "core/logging/trace_event.h"

namespace velmora::calvix {

class TraceCall : public TraceEvent {
public:
    using TraceEvent::TraceEvent;

    bool success = false;

    // With `success`: the trace line at FINEST. Otherwise one SEVERE line: the trace line, "|", the
    // request's (already masked) text or "NULL", "|", the answer's description or "NULL".
    void traceCall(const Logger& logger, const std::optional<QString>& request,
                   const std::optional<QString>& answer) const;
};

}  // namespace velmora::calvix
