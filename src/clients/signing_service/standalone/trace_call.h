// The per-call trace of the remote signing client (standalone twin): the trace tag and details, the
// elapsed time, and whether the answer reported success, which decides the level of the line.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "clients/signing_service/call_trace.h"

namespace velmora::standalone {

class TraceCall : public tarvos::CallTrace {
public:
    using CallTrace::CallTrace;

    // With `success`: the trace line at FINE. Otherwise one SEVERE line: the trace line, "|", the
    // request's text or "NULL", "|", the answer's text or "NULL". The texts must already be safe to log
    // (a masked body, a request's type name, a transport result's text).
    void traceCall(const Logger& logger, const std::optional<QString>& request,
                   const std::optional<QString>& answer) const override;

    // A JSON body as a trace shows it: secrets masked, long texts cut.
    static QString requestText(const QByteArray& body);
};

}  // namespace velmora::standalone
