// The failure end of a traced call. A block that calls a service, checks the answer's `success` and
// traces the outcome ends the same way everywhere: a failure of the call's own coded family is traced
// and thrown on as it is; any other is traced and thrown on as a failure of that family. Called from
// the block's `catch (...)`, rethrowTraced writes those two endings once:
//
//     } catch (...) {
//         passOnCancellation();
//         rethrowTraced<CalvixException>(trace, _logger, {.code = "A.BRAND", .message = "..."});
//     }
//
// A failure that is no std::exception passes on untraced, as it would through the two catches.
#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "core/logging/logger.h"
#include "core/logging/trace_event.h"

namespace velmora {

struct TracedFailure {
    // The code and message a failure of another family is thrown on with (unless the caller converts it).
    QString code{};
    QString message{};
    // The kinds the trace shows after "|EXC.": for the call's own family and for any other failure;
    // empty means the failure's own family ("XQE", "ZQT", "EXC", ...).
    QString codedKind{};
    QString otherKind = QStringLiteral("ERROR.2");
    // The level of the trace line written before the failure goes on; none leaves the line to the caller.
    std::optional<Level> level = Level::Fine;
    // A failure of another family also logs the trace so far, without the elapsed time, at SEVERE.
    bool severeOther = false;
};

namespace traced_call_detail {

inline void writeLine(const TraceEvent& trace, const Logger& logger, const TracedFailure& how) {
    if (how.level) VLOG(logger, *how.level, trace.debug());
}

inline void appendKind(TraceEvent& trace, const std::exception& e, const QString& kind) {
    if (kind.isEmpty())
        trace.appendException(e);
    else
        trace.appendException(e, kind);
}

}  // namespace traced_call_detail

// Only from a catch block: traces the failure in flight on `trace`, writes the trace line, and throws
// on a `Coded` failure as it is and any other std::exception as what `convert` makes of it.
template <typename Coded, typename Convert>
[[noreturn]] void rethrowTraced(TraceEvent& trace, const Logger& logger, const TracedFailure& how,
                                Convert convert) {
    using namespace traced_call_detail;
    try {
        throw;
    } catch (const Coded& e) {
        appendKind(trace, e, how.codedKind);
        writeLine(trace, logger, how);
        throw;
    } catch (const std::exception& e) {
        appendKind(trace, e, how.otherKind);
        if (how.severeOther) logger.severe(trace.toString());
        writeLine(trace, logger, how);
        throw convert(e);
    }
}

// The same, any other failure thrown on as Coded(how.code, how.message).
template <typename Coded>
[[noreturn]] void rethrowTraced(TraceEvent& trace, const Logger& logger, const TracedFailure& how) {
    rethrowTraced<Coded>(trace, logger, how,
                         [&how](const std::exception&) { return Coded(how.code, how.message); });
}

}  // namespace velmora
