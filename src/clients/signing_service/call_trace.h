// The trace of one remote signing call, common to both twins of TraceCall: the tag and details, the
// elapsed time, and whether the answer reported success. Each twin writes the line in its own form.
#pragma once

#include <QString>
#include <optional>

#include "core/logging/trace_event.h"

namespace velmora::tarvos {

class CallTrace : public TraceEvent {
public:
    using TraceEvent::TraceEvent;
    virtual ~CallTrace() = default;

    bool success = false;

    // Writes the trace line with the request's and the answer's texts (each already safe to log, or
    // absent); the level and layout are the twin's.
    virtual void traceCall(const Logger& logger, const std::optional<QString>& request,
                           const std::optional<QString>& answer) const = 0;
};

}  // namespace velmora::tarvos
