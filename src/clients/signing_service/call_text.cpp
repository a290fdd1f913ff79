// The texts both remote signing twins write.
#include "clients/signing_service/call_text.h"

#include "clients/signing_service/client_calls.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::tarvos {

// Turns request bodies, absent values and exceptions into the text that traces and failed answers
// carry. appendRefused and traceCallFailure both write into the caller's trace and leave it to the
// caller to emit the line.
QByteArray encodeBody(const nlohmann::ordered_json& body) {
    return QByteArray::fromStdString(body.dump());
}

QString orNull(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("null"));
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

void appendRefused(TraceEvent& trace, const TarvosResponseBase& answer) {
    trace.append(QStringLiteral("|RES.KO: ") + orNull(answer.errorCode) + QLatin1Char('|') +
                 orNull(answer.errorMessage));
}

CallFailure traceCallFailure(TraceEvent& trace, const Logger& logger, bool severe,
                             const std::optional<QString>& otherCode) {
    try {
        // Rethrows the exception the caller's catch block is handling, so the handlers below can
        // sort it by type. With no exception in flight this would end in std::terminate.
        throw;
    } catch (const TarvosException& e) {
        trace.appendException(e);
        return {e.code(), e.message()};
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        if (severe) VLOG_SEVERE(logger, QStringLiteral("ERROR: ") + errorText(e));
        if (!otherCode) return {};
        return {otherCode, errorText(e)};
    }
}

}  // namespace velmora::tarvos
