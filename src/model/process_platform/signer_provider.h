// The signature provider of a case, named in every session, signature-token and signing request.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora {

// The signature levels in their declaration order; only the names are observable (keys, requests):
// never persist or compare a provider by its ordinal.
enum class ProviderType { none, es, eas, qes, osqes };

// "none", "qes", ...
QString providerTypeName(ProviderType type);
// "ProviderType." followed by the name.
QString toString(ProviderType type);

struct SignerProvider {
    ProviderType type = ProviderType::none;
    QString code;
    QString key;

    // Selects the kind from the upper-case codes "QES", "ES", "EAS", "OSQES" and keeps the code; any
    // other code leaves kind and code as they were. Answers whether a kind was selected.
    bool setCode(const QString& code);

    nlohmann::ordered_json toJson() const {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["code"] = code.toStdString();
        j["key"] = key.toStdString();
        return j;
    }
};

}  // namespace velmora
