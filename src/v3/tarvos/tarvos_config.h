// The endpoints of the remote signing service the process interface knows: the fixed discovery and
// verification endpoints, the services of this run's discoveries and the current service. The enabled
// list is never stored: it holds what this run's discoveries added.
#pragma once

#include <memory>
#include <vector>

#include "helpers/utils/logger.h"
#include "v3/tarvos/tarvos_client_config.h"
#include "v3/tarvos/tarvos_responses.h"

namespace velmora::process {

using Endpoint = std::shared_ptr<TarvosClientConfig>;

class TarvosConfig {
public:
    static TarvosConfig& instance();
    // Test seam: a new configuration from the environment values as they stand now.
    static void resetForTests();

    Endpoint discoveryClient;
    // The current endpoint; null until a discovery or a login attempt sets it.
    Endpoint tarvosClient;
    std::vector<Endpoint> availableClients;
    std::vector<Endpoint> enabledClients;
    Endpoint verifyClient;

    // TarvosException "C002" when no current endpoint is set.
    TarvosClientConfig& current() const;
    // A failed answer changes nothing; otherwise the available list becomes the answer's services (an
    // address that is not an allowed service address is refused and logged) and the first of them the
    // current endpoint. A service without code or address is an error (thrown).
    void setAvailableClients(const TarvosDiscoveryResponse& answer);
    Endpoint makeEndpoint(const QString& uri, const QString& code) const;

private:
    TarvosConfig();
    Logger _logger;
};

}  // namespace velmora::process
