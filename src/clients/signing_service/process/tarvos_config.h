// The endpoints of the remote signing service the process interface knows: the fixed discovery and
// verification endpoints, the services of this run's discoveries and the current service. The enabled
// list is never stored: it holds what this run's discoveries added.
#pragma once

#include <memory>
#include <vector>

#include "clients/signing_service/endpoint_set.h"
#include "clients/signing_service/process/tarvos_client_config.h"
#include "clients/signing_service/process/tarvos_responses.h"

namespace velmora::process {

using Endpoint = std::shared_ptr<TarvosClientConfig>;

class TarvosConfig : public tarvos::EndpointSet<TarvosConfig, TarvosClientConfig> {
public:
    // A failed answer changes nothing; otherwise the available list becomes the answer's services (an
    // address that is not an allowed service address is refused and logged) and the first of them the
    // current endpoint. A service without code or address is an error (thrown).
    void setAvailableClients(const TarvosDiscoveryResponse& answer);

private:
    friend class tarvos::EndpointSet<TarvosConfig, TarvosClientConfig>;
    TarvosConfig();
};

}  // namespace velmora::process
