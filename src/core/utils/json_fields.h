// Member-by-member reading of JSON objects for settings and wire models: an absent or null member reads
// as none, a member of the wrong JSON type fails the whole parse with a JsonTypeError.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/utils/coded_exception.h"

namespace velmora {

using OrderedJson = nlohmann::ordered_json;

// A JSON value of the wrong type (or a missing required member) in a document being parsed.
class JsonTypeError : public CodedException {
public:
    explicit JsonTypeError(const QString& message) : CodedException(QStringLiteral("JSON.TYPE"), message) {}
};

namespace json {

// The deepest nesting of arrays and objects that any JSON text the program reads may have. A deeper text
// is broken input: the parser would take it, but copying, writing or walking the value recurses once per
// level, and a deep enough value ends the program.
inline constexpr int kMaxNesting = 64;

// True when `text` opens arrays or objects more than kMaxNesting deep (brackets inside strings do not
// count). Checked before parsing, so a deep text never becomes a value.
bool nestsTooDeep(std::string_view text);
inline bool nestsTooDeep(const QByteArray& bytes) {
    return nestsTooDeep(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// One JSON text parsed without exceptions: a text that is not JSON, or that nests deeper than
// kMaxNesting, gives a discarded value. Every reader of outside JSON parses through this or checks
// nestsTooDeep first.
template <typename Json = OrderedJson>
Json parseBounded(const QByteArray& bytes) {
    if (nestsTooDeep(bytes)) return Json(Json::value_t::discarded);
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
}

// How the readers report a member they cannot read. The default raises JsonTypeError
// ("\"key\": expected text, found number"); a reader family with its own error type (the remote
// clients' wire readers) passes its own.
class ReadErrors {
public:
    virtual ~ReadErrors() = default;
    // `expected` is one of "text", "boolean", "integer", "object", "array".
    [[noreturn]] virtual void wrongType(const char* key, const char* expected,
                                        const OrderedJson& found) const;
    // A JSON integer beyond the range of a 64-bit signed integer.
    [[noreturn]] virtual void outOfRange(const char* key, const OrderedJson& found) const;
};
const ReadErrors& defaultErrors();

// The member `key` of `object`, or nullptr when it is absent or null. `object` must be a JSON object.
const OrderedJson* member(const OrderedJson& object, const char* key);

// Fails unless `value` is a JSON object; `what` names it in the message.
void requireObject(const OrderedJson& value, const char* what);

std::optional<QString> optString(const OrderedJson& object, const char* key,
                                 const ReadErrors& errors = defaultErrors());
std::optional<bool> optBool(const OrderedJson& object, const char* key,
                            const ReadErrors& errors = defaultErrors());
// A JSON integer that fits an int; 12.5 or 12.0 fail.
std::optional<int> optInt(const OrderedJson& object, const char* key);
// A JSON integer that fits a 64-bit signed integer; 12.5 or 12.0 fail.
std::optional<qint64> optInt64(const OrderedJson& object, const char* key,
                               const ReadErrors& errors = defaultErrors());
// A nested object or array, nullptr when absent or null; a present member of another type fails.
const OrderedJson* optObject(const OrderedJson& object, const char* key,
                             const ReadErrors& errors = defaultErrors());
const OrderedJson* optArray(const OrderedJson& object, const char* key,
                            const ReadErrors& errors = defaultErrors());

// Present, not null and of the right type, or a JsonTypeError.
QString requireString(const OrderedJson& object, const char* key);
bool requireBool(const OrderedJson& object, const char* key);

// A text from a JSON text value (`what` names it in the message).
QString stringValue(const OrderedJson& value, const char* what, const ReadErrors& errors = defaultErrors());

// Writing: none becomes null.
OrderedJson toJson(const std::optional<QString>& value);
OrderedJson toJson(const std::optional<bool>& value);
OrderedJson toJson(const std::optional<int>& value);
inline OrderedJson toJson(const QString& value) {
    return value.toStdString();
}
// A value of a type with its own toJson(), or null for none.
template <typename T>
OrderedJson optionalToJson(const std::optional<T>& value) {
    return value ? value->toJson() : OrderedJson(nullptr);
}

}  // namespace json
}  // namespace velmora
