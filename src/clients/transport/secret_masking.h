// The one masking helper of every remote client: request bodies and answers are written to logs, traces
// and exception texts only through it. The value of a secret key, at any depth of the JSON, becomes
// "********" whatever its type; a phone number, and the address a one-time code is sent to, are shown
// masked as every log line shows contact data (Utils::obfuscatePhone, Utils::obfuscateEmail).
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace velmora {

inline constexpr const char* kSecretMask = "********";

// "password", "signaturePassword", "otp", "code", "signatureToken", "message", "access_token",
// "refresh_token", "accessToken", "refreshToken", "paramsB64", "sessionId" (an open signature session
// signs for whoever holds its id).
bool isSecretKey(std::string_view key);
// "mobileNumber", "phoneNumber", and "recipient" (the mobile number or e-mail address a code goes to).
bool isContactKey(std::string_view key);

struct MaskOptions {
    // When > 0, a string value longer than this is written as its first 32 characters and
    // "...(<n> chars)", so whole documents (Base64 content) never land in a log.
    int cutStringsLongerThan = 0;
};

nlohmann::ordered_json maskSecrets(nlohmann::ordered_json value, const MaskOptions& options = {});

// A JSON body as it may be logged: compact JSON text with the secrets masked. A body that is not JSON
// is not shown at all (it could hold anything): "<n bytes, not JSON>".
QString maskedBodyText(const QByteArray& body, const MaskOptions& options = {});
QString maskedJsonText(const nlohmann::ordered_json& value, const MaskOptions& options = {});

}  // namespace velmora
