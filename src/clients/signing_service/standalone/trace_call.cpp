// Writing the remote signing client's trace lines.
#include "clients/signing_service/standalone/trace_call.h"

#include "clients/transport/secret_masking.h"

namespace velmora::standalone {

// Writes the outcome of one call as a single log line, brief at FINE for a success and with the
// request and answer texts at SEVERE for a failure.
void TraceCall::traceCall(const Logger& logger, const std::optional<QString>& request,
                          const std::optional<QString>& answer) const {
    if (success) {
        VLOG_FINE(logger, debug());
        return;
    }
    VLOG_SEVERE(logger, debug() + QLatin1Char('|') + request.value_or(QStringLiteral("NULL")) +
                            QLatin1Char('|') + answer.value_or(QStringLiteral("NULL")));
}

QString TraceCall::requestText(const QByteArray& body) {
    MaskOptions options;
    // Keeps a long Base64 value from flooding the line.
    options.cutStringsLongerThan = 256;
    return maskedBodyText(body, options);
}

}  // namespace velmora::standalone
