// One decoded JSON text, read leniently: texts and enumeration values with defaults.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class JSONDecoder {
public:
    // Decodes the text; an object sets `jsonObject`, an array `jsonList`, anything else (or a text that
    // is not JSON) neither.
    explicit JSONDecoder(const QString& text);

    // None when the object lacks the key, else `validateString` of the member.
    std::optional<QString> getStringOrNull(const QString& key) const;
    // None for a null value or a value whose text form is "null" in any case; otherwise the text form
    // (numbers and flags become their text).
    static std::optional<QString> validateString(const nlohmann::json* value);

    // The first value whose name equals the member's text exactly.
    template <class E>
    std::optional<E> getEnumOrNull(const QString& key,
                                   const std::vector<std::pair<E, QString>>& values) const {
        const auto text = getStringOrNull(key);
        if (!text) return std::nullopt;
        for (const auto& [value, name] : values)
            if (name == *text) return value;
        return std::nullopt;
    }
    template <class E>
    E getEnum(const QString& key, const std::vector<std::pair<E, QString>>& values, E fallback) const {
        return getEnumOrNull(key, values).value_or(fallback);
    }

    std::optional<nlohmann::json> jsonObject;
    std::optional<nlohmann::json> jsonList;
};

}  // namespace velmora
