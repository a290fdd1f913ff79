// Lenient reading of a decoded JSON text.
#include "core/utils/json_decoder.h"

#include "core/utils/json_fields.h"

namespace velmora {

// Parses the text once and keeps the outcome as at most one of two roots, so a failed parse shows
// up later only as missing members. Lookups need the object root; with a list or neither root they
// give none. Each found member then passes through validateString, which settles what counts as
// absent.
JSONDecoder::JSONDecoder(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    auto value = json::parseBounded<nlohmann::json>(bytes);
    if (value.is_discarded()) return;
    if (value.is_object())
        jsonObject = std::move(value);
    else if (value.is_array())
        jsonList = std::move(value);
}

std::optional<QString> JSONDecoder::getStringOrNull(const QString& key) const {
    if (!jsonObject) return std::nullopt;
    const auto it = jsonObject->find(key.toStdString());
    if (it == jsonObject->end()) return std::nullopt;
    return validateString(&*it);
}

std::optional<QString> JSONDecoder::validateString(const nlohmann::json* value) {
    if (!value || value->is_null()) return std::nullopt;
    // A string is read directly because dump() would keep its quotes; the number 12 gives "12".
    const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                            : QString::fromStdString(value->dump());
    if (text.toLower() == QLatin1String("null")) return std::nullopt;
    return text;
}

}  // namespace velmora
