// Steps both twins of TarvosConfig take the same way when they make endpoints and fill the list of
// available endpoints from a discovery answer.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "clients/signing_service/tarvos_endpoint.h"
#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "model/signing_service/standalone/tarvos_discovery_response.h"

namespace velmora::tarvos {

// Builds the endpoint's HTTP client; a refused address leaves it without one and is logged at SEVERE.
void initEndpoint(TarvosEndpoint& endpoint, const Logger& logger);

// TarvosException "C002" when no current endpoint is set.
void requireCurrentEndpoint(const TarvosEndpoint* current);

// Whether an announced service may become an endpoint. A service without code or address is an error
// (wire::WireFormatError); an address that is not an allowed service address (https, or http on a
// loopback host) is refused with a SEVERE line.
bool acceptService(const standalone::TarvosService& service, const Logger& logger);

// The discovery trace's "|USED.N: " with the number of enabled endpoints, then "|" and each one's code.
template <typename Endpoint>
void appendEnabledCodes(TraceEvent& trace, const std::vector<std::shared_ptr<Endpoint>>& enabled) {
    trace.append(QStringLiteral("|USED.N: ")).append(static_cast<qint64>(enabled.size()));
    for (const auto& endpoint : enabled) trace.append(QLatin1Char('|') + endpoint->code());
}

// Appends each available endpoint whose code no enabled endpoint has yet, comparing with the enabled
// list as it grows (a code announced twice is added once; an enabled endpoint keeps its address).
template <typename Endpoint>
void enableNewServices(std::vector<std::shared_ptr<Endpoint>>& enabled,
                       const std::vector<std::shared_ptr<Endpoint>>& available) {
    for (const auto& candidate : available) {
        const bool known = std::any_of(enabled.begin(), enabled.end(),
                                       [&](const auto& e) { return e->code() == candidate->code(); });
        if (!known) enabled.push_back(candidate);
    }
}

}  // namespace velmora::tarvos
