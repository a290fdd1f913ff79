// Pieces shared by the request bodies of both remote signing clients: the "AccountCredentials" object
// and the three client fields every request ends with.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::tarvos {

using Json = nlohmann::ordered_json;

// Appends "version" (the environment value apiVersion), "revision" (the application revision) and
// "experience" (the process-wide value), in this order.
void appendClientFields(Json& body);

// {"userid", "password", ["signaturePassword",] "version", "revision", "experience"}.
Json accountCredentials(const QString& userid, const QString& password,
                        const std::optional<QString>& signaturePassword = std::nullopt);

}  // namespace velmora::tarvos
