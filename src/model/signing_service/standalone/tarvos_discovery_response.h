// The discovery answer of the remote signing service (standalone twin): the signing services and the
// organisation sign-in (Entra ID) settings.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/signing_service/standalone/tarvos_response.h"

namespace velmora::standalone {

class TarvosService {
public:
    std::optional<QString> code;
    std::optional<QString> uri;

    // "code" and "uri" as texts or absent; "recovery" and "description" must be texts when present and
    // are not kept.
    static TarvosService fromJson(const Json& json);
    // The answer's "services" list, in order (empty when absent); every element must be an object.
    // Both twins of the discovery answer read it so.
    static std::vector<TarvosService> listFromJson(const Json& answer);
    // The one service of the built-in discovery answers: "TARVOS" on the environment value tarvosDefault.
    static TarvosService defaultService();
};

class EntraIdApp {
public:
    // The sign-in authority of the public cloud, used when the service names none.
    static const QString kDefaultAuthority;

    QString authority = kDefaultAuthority;
    QString scope;
    QString redirectUri;

    // "authority", "tenantId", "clientId", "scope" and "redirectUri" must all be present as texts;
    // "tenantId" and "clientId" are not kept.
    static EntraIdApp fromJson(const Json& json);
};

class TarvosDiscoveryResponse : public TarvosResponse {
public:
    std::vector<TarvosService> services;
    EntraIdApp entraIdApp;

    static TarvosDiscoveryResponse fromJson(const Json& json);
    // The built-in answer: success, one service "TARVOS" on the environment value tarvosDefault, the
    // default sign-in authority with empty scope and redirect address.
    static TarvosDiscoveryResponse discoveryDefault();
    QString className() const override { return QStringLiteral("TarvosDiscoveryResponse"); }
};

}  // namespace velmora::standalone
