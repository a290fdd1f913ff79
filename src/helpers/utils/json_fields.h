// Member-by-member reading of JSON objects for settings and wire models: an absent or null member reads
// as none, a member of the wrong JSON type fails the whole parse with a JsonTypeError.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "helpers/utils/coded_exception.h"

namespace velmora {

using OrderedJson = nlohmann::ordered_json;

// A JSON value of the wrong type (or a missing required member) in a document being parsed.
class JsonTypeError : public CodedException {
public:
    explicit JsonTypeError(const QString& message) : CodedException(QStringLiteral("JSON.TYPE"), message) {}
};

namespace json {

// The member `key` of `object`, or nullptr when it is absent or null. `object` must be a JSON object.
const OrderedJson* member(const OrderedJson& object, const char* key);

// Fails unless `value` is a JSON object; `what` names it in the message.
void requireObject(const OrderedJson& value, const char* what);

std::optional<QString> optString(const OrderedJson& object, const char* key);
std::optional<bool> optBool(const OrderedJson& object, const char* key);
// A JSON integer that fits an int; 12.5 or 12.0 fail.
std::optional<int> optInt(const OrderedJson& object, const char* key);

// Present, not null and of the right type, or a JsonTypeError.
QString requireString(const OrderedJson& object, const char* key);
bool requireBool(const OrderedJson& object, const char* key);

// A text from a JSON text value (`what` names it in the message).
QString stringValue(const OrderedJson& value, const char* what);

// Writing: none becomes null.
OrderedJson toJson(const std::optional<QString>& value);
OrderedJson toJson(const std::optional<bool>& value);
OrderedJson toJson(const std::optional<int>& value);
inline OrderedJson toJson(const QString& value) {
    return value.toStdString();
}

}  // namespace json
}  // namespace velmora
