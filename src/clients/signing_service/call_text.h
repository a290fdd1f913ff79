// Small texts both twins of the remote signing client and repository write the same way: request
// bodies, absent values, error texts and the refusal detail of a trace.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/logging/trace_event.h"
#include "model/signing_service/tarvos_response_base.h"

namespace velmora::tarvos {

// The JSON text of a request body.
QByteArray encodeBody(const nlohmann::ordered_json& body);
// The value, or "null" when absent.
QString orNull(const std::optional<QString>& value);
// The text of an error.
QString errorText(const std::exception& e);
// "|RES.KO: " + errorCode + "|" + errorMessage (absent values as "null").
void appendRefused(TraceEvent& trace, const TarvosResponseBase& answer);

}  // namespace velmora::tarvos
