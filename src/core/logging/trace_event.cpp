// Trace lines of operations.
#include "core/logging/trace_event.h"

#include "core/utils/clock.h"
#include "core/utils/coded_exception.h"

namespace velmora {

// Gathers the tag and details of one operation in a single buffer; the append methods return the
// object so that calls can be chained, and traceCall() logs the buffer with the time elapsed since
// construction.
TraceEvent::TraceEvent(const QString& tag) : _buffer(tag), _start(Clock::instance().nowMs()) {}

TraceEvent& TraceEvent::appendException(const std::exception& e) {
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        return appendException(e, coded->traceKind());
    return appendException(e, QStringLiteral("EXC"));
}

TraceEvent& TraceEvent::appendException(const std::exception& e, const QString& kind) {
    _buffer += QStringLiteral("|EXC.") + kind + QStringLiteral(": ");
    // Tested again here, since a caller may name its own kind for an exception that carries no
    // code.
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        _buffer += coded->code() + QLatin1Char('-') + coded->message();
    else
        _buffer += QString::fromUtf8(e.what());
    return *this;
}

TraceEvent& TraceEvent::appendTimeout(int seconds) {
    _buffer += QStringLiteral("|EXC.TIO:") + QString::number(seconds);
    return *this;
}

qint64 TraceEvent::elapsedMs() const {
    return Clock::instance().nowMs() - _start;
}

// The time is added to a copy, so a later call repeats the details with a fresh reading.
QString TraceEvent::debug() const {
    return _buffer + QStringLiteral("|MILLS:") + QString::number(elapsedMs());
}

void TraceEvent::traceCall(const Logger& logger) const {
    VLOG_FINE(logger, debug());
}

}  // namespace velmora
