// The failure mapping of a remote signing post, shared by both twins of TarvosClientConfig: the
// transport's failure becomes the client's TarvosException, and the trace gets its markers.
#pragma once

#include <QString>
#include <exception>

#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::tarvos {

// A failed answer or no answer: "|FAILED|EXC.ZQT: C002-<reason phrase, NO.RESPONSE or
// ANSWER.TOO.LARGE>", "C002".
// The time-out: "|EXC.TIO:<seconds>", "C001" "Timeout2"; a call whose bytes kept moving until its ceiling
// ended it (a link slower than the call was given time for): "|EXC.TIO:<seconds>|SLOW.LINK", "C005"
// "SlowLink".
// Anything else: "|EXC.EXC: ", a SEVERE "ERROR: <text>" line, "C002" "POST3 service <path>".
TarvosException mapPostFailure(std::exception_ptr failure, const QString& path, int seconds,
                               TraceEvent& trace, const Logger& logger);

}  // namespace velmora::tarvos
