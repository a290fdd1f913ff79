// The per-call trace of the process interface's remote signing client: the same trace as the
// standalone twin, written in the process form ("   -   REQ:" and "   -   RES:" parts).
#pragma once

#include <QString>
#include <optional>

#include "clients/signing_service/call_trace.h"

namespace velmora::process {

class TraceCall : public tarvos::CallTrace {
public:
    using CallTrace::CallTrace;

    // With `success`: the trace line at FINE. With request and answer: one INFO line; with only one of
    // them or neither: one SEVERE line ("NULL" for the missing part). The texts must be safe to log.
    void traceCall(const Logger& logger, const std::optional<QString>& request,
                   const std::optional<QString>& answer) const override;
};

}  // namespace velmora::process
