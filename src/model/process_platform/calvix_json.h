// Member-by-member readers for the process platform's models over the shared wire readers: an
// absent key or a JSON null keeps the member's default; a value of the wrong JSON type fails the
// whole read with wire::WireFormatError.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/wire/wire_json.h"

namespace velmora::calvix {

using Json = wire::Json;
using wire::member;
using wire::WireFormatError;

// A text member: unchanged when absent or null, else the key's text.
inline void readText(const Json& object, const char* key, QString& target) {
    if (auto value = wire::optText(object, key)) target = std::move(*value);
}

// A text that is read and not kept: it only has to be a text when present.
inline void acceptText(const Json& object, const char* key) {
    (void)wire::optText(object, key);
}

// A text member that may be none.
inline void readOptionalText(const Json& object, const char* key, std::optional<QString>& target) {
    if (auto value = wire::optText(object, key)) target = std::move(*value);
}

// A nested object member read by T::fromJson; unchanged when absent or null.
template <typename T>
void readObject(const Json& object, const char* key, T& target) {
    if (const Json* value = wire::optObject(object, key)) target = T::fromJson(*value);
}

template <typename T>
void readObject(const Json& object, const char* key, std::optional<T>& target) {
    if (const Json* value = wire::optObject(object, key)) target = T::fromJson(*value);
}

// A list of objects read by T::fromJson; unchanged when absent or null. With `nullElements` a null
// element gives a default T; otherwise every element must be an object.
template <typename T>
void readList(const Json& object, const char* key, std::vector<T>& target, bool nullElements = false) {
    const Json* array = wire::optArray(object, key);
    if (!array) return;
    std::vector<T> list;
    list.reserve(array->size());
    for (const Json& element : *array) {
        if (element.is_null() && nullElements)
            list.push_back(T{});
        else if (element.is_object())
            list.push_back(T::fromJson(element));
        else
            throw WireFormatError(
                QStringLiteral("type error: '%1' must hold objects").arg(QString::fromUtf8(key)));
    }
    target = std::move(list);
}

// Base64 (standard alphabet, strict) of UTF-8 (strict) of a JSON object, as the platform embeds its
// case and brand documents. Throws WireFormatError.
inline Json decodeBase64JsonObject(const QString& base64) {
    return wire::parseObject(wire::decodeUtf8Strict(wire::decodeBase64Strict(base64)).toUtf8());
}

}  // namespace velmora::calvix
