// Steps both twins of TarvosConfig take the same way when they make endpoints and fill the list of
// available endpoints from a discovery answer.
#pragma once

#include "helpers/utils/logger.h"
#include "tarvos/common/tarvos_endpoint.h"
#include "tarvos/models/tarvos_discovery_response.h"

namespace velmora::tarvos {

// Builds the endpoint's HTTP client; a refused address leaves it without one and is logged at SEVERE.
void initEndpoint(TarvosEndpoint& endpoint, const Logger& logger);

// TarvosException "C002" when no current endpoint is set.
void requireCurrentEndpoint(const TarvosEndpoint* current);

// Whether an announced service may become an endpoint. A service without code or address is an error
// (wire::WireFormatError); an address that is not an allowed service address (https, or http on a
// loopback host) is refused with a SEVERE line.
bool acceptService(const standalone::TarvosService& service, const Logger& logger);

}  // namespace velmora::tarvos
