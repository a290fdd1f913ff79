// The endpoints of the remote signing service, standalone twin.
#include "clients/signing_service/standalone/tarvos_config.h"

#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Turns a discovery answer into the set of available endpoints and lists the enabled ones as text,
// leaving the keeping of the endpoints to EndpointSet.
TarvosConfig::TarvosConfig() : EndpointSet(QStringLiteral("recovery")) {}

void TarvosConfig::setAvailableClients(const TarvosDiscoveryResponse& answer) {
    if (!answer.success) throw wire::WireFormatError(QStringLiteral("discovery answer without success"));
    // Relies on the check above; without it this would read a value that is absent.
    if (!*answer.success) return;
    replaceAvailable(answer.services);
}

QStringList TarvosConfig::getEnabledServices() const {
    QStringList services;
    // Being in enabledClients is not enough: the flag is set by a login or scan that found the
    // signer there.
    for (const auto& endpoint : enabledClients)
        if (endpoint->enabled) services << endpoint->code() + QLatin1Char('|') + endpoint->uri();
    return services;
}

}  // namespace velmora::standalone
