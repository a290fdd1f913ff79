// Every endpoint of the remote signing service the standalone interface knows: the fixed discovery and
// certificate-verification endpoints, the services announced by the last discovery, the ordered list
// of enabled services the login loops try, and the current service every signer operation uses.
// Endpoints are shared objects and live until the program ends.
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "clients/signing_service/endpoint_set.h"
#include "clients/signing_service/standalone/tarvos_client_config.h"
#include "model/signing_service/standalone/tarvos_discovery_response.h"

namespace velmora::standalone {

using Endpoint = std::shared_ptr<TarvosClientConfig>;

class TarvosConfig : public tarvos::EndpointSet<TarvosConfig, TarvosClientConfig> {
public:
    // Replaces the available endpoints with the answer's services. A failed answer changes nothing; an
    // answer without "success" or a service without code or address is an error (thrown; endpoints made
    // before it stay). A service whose address is not an allowed service address (https, or http on a
    // loopback host) is refused with a SEVERE line and left out.
    void setAvailableClients(const TarvosDiscoveryResponse& answer);
    // "<code>|<uri>" of each enabled endpoint whose enabled flag is set, in order.
    QStringList getEnabledServices() const;

private:
    friend class tarvos::EndpointSet<TarvosConfig, TarvosClientConfig>;
    TarvosConfig();
};

}  // namespace velmora::standalone
