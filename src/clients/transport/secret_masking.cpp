// Masking of secrets in logged JSON.
#include "clients/transport/secret_masking.h"

#include <array>

#include "core/utils/json_fields.h"
#include "core/utils/utils.h"

namespace velmora {

namespace {

// "paramsB64" carries the launch parameters, the launch code among them, in Base64; an open signature
// session signs for whoever holds its "sessionId".
constexpr std::array<std::string_view, 12> kSecretKeys = {
    "password",     "signaturePassword", "otp",         "code",         "signatureToken", "message",
    "access_token", "refresh_token",     "accessToken", "refreshToken", "paramsB64",      "sessionId"};

constexpr std::array<std::string_view, 3> kContactKeys = {"mobileNumber", "phoneNumber", "recipient"};

// A contact value as the log lines show one: an e-mail address or a phone number, partly hidden.
void maskContact(nlohmann::ordered_json& value) {
    if (!value.is_string()) {
        if (!value.is_null()) value = kSecretMask;
        return;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    value = (text.contains(QLatin1Char('@')) ? Utils::obfuscateEmail(text) : Utils::obfuscatePhone(text))
                .toStdString();
}

void maskInPlace(nlohmann::ordered_json& value, const MaskOptions& options) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()))
                it.value() = kSecretMask;
            else if (isContactKey(it.key()))
                maskContact(it.value());
            else
                maskInPlace(it.value(), options);
        }
    } else if (value.is_array()) {
        for (auto& element : value) maskInPlace(element, options);
    } else if (value.is_string() && options.cutStringsLongerThan > 0) {
        // A text has no more characters than bytes: a short one is left without reading it.
        if (value.get_ref<const std::string&>().size() <= std::size_t(options.cutStringsLongerThan)) return;
        const QString text = QString::fromStdString(value.get_ref<const std::string&>());
        if (text.size() > options.cutStringsLongerThan)
            value = (text.left(32) + QStringLiteral("...(%1 chars)").arg(text.size())).toStdString();
    }
}

}  // namespace

bool isSecretKey(std::string_view key) {
    for (const auto secret : kSecretKeys)
        if (key == secret) return true;
    return false;
}

bool isContactKey(std::string_view key) {
    for (const auto contact : kContactKeys)
        if (key == contact) return true;
    return false;
}

nlohmann::ordered_json maskSecrets(nlohmann::ordered_json value, const MaskOptions& options) {
    maskInPlace(value, options);
    return value;
}

QString maskedJsonText(const nlohmann::ordered_json& value, const MaskOptions& options) {
    const auto masked = maskSecrets(value, options);
    return QString::fromStdString(
        masked.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString maskedBodyText(const QByteArray& body, const MaskOptions& options) {
    // The value read is masked where it lies: a body of megabytes is not copied once more for it.
    auto value = json::parseBounded(body);
    if (value.is_discarded()) return QStringLiteral("<%1 bytes, not JSON>").arg(body.size());
    maskInPlace(value, options);
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace velmora
