// What the handler files of the signing page's controller share: the status board of the signing run and
// the common failure path of a handler.
#pragma once

#include <exception>

#include "core/logging/trace_event.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

inline GlobalSigningState& board() {
    return GlobalSigningState::instance();
}

// A handler's failure: on the trace and, unless the handler keeps quiet, logged at SEVERE.
inline void traceFailure(TraceEvent& trace, const Logger& logger, const std::exception& e,
                         bool severe = true) {
    const QString error = QString::fromUtf8(e.what());
    trace.append(QStringLiteral("|EXC.EXC: ") + error);
    if (severe) logger.severe(QStringLiteral("ERROR: ") + error);
}

}  // namespace velmora::process
