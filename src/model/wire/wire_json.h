// Strict readers for the JSON bodies the remote services send, shared by every remote client. The
// member readers are the core ones (core/utils/json_fields.h) reporting in the wire form.
//
// House rules for answers: a member that is absent or JSON null reads as absent; a member of the wrong
// JSON type fails the whole parse with WireFormatError; integers must be JSON integers. Base64 and UTF-8
// are decoded strictly, and number texts are parsed whole ("12,5" is not 12).
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace velmora::wire {

using Json = nlohmann::ordered_json;

// A body or member that does not have the shape an answer reader expects.
class WireFormatError : public std::runtime_error {
public:
    explicit WireFormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// The member `key` of `object`, or nullptr when it is absent or null. `object` must be a JSON object.
const Json* member(const Json& object, const char* key);

std::optional<QString> optText(const Json& object, const char* key);
std::optional<bool> optBool(const Json& object, const char* key);
std::optional<qint64> optInt(const Json& object, const char* key);
// Nested object or array, nullptr when absent or null; a present member of another type fails.
const Json* optObject(const Json& object, const char* key);
const Json* optArray(const Json& object, const char* key);
// A text member that must be present (not null).
QString requiredText(const Json& object, const char* key);

// The value as text when it is a JSON string; fails otherwise (`what` names it in the error).
QString textValue(const Json& value, const QString& what);

// The bytes parsed as one JSON object.
Json parseObject(const QByteArray& bytes);

// Strict decoders: any character outside the standard Base64 alphabet (or bad padding), or any invalid
// UTF-8 sequence, fails.
QByteArray decodeBase64Strict(const QString& text);
QString decodeUtf8Strict(const QByteArray& bytes);

// A whole decimal integer ("-12", "7"); nullopt for "", "12,5", "1e3", " 3" or an overflow.
std::optional<qint64> parseWholeInt(const QString& text);

// std::string of a QString for building bodies.
inline std::string s(const QString& text) {
    return text.toStdString();
}

}  // namespace velmora::wire
