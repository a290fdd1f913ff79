// The texts both remote signing twins write.
#include "tarvos/common/call_text.h"

namespace velmora::tarvos {

// Shapes request bodies, exceptions and refused answers into text. A refusal adds its code and
// message to the caller's trace, with the word null standing in for whichever of them is absent.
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

}  // namespace velmora::tarvos
