// The process twin of the remote signing endpoints.
#include "clients/signing_service/process/tarvos_config.h"

namespace velmora::process {

TarvosConfig::TarvosConfig() : EndpointSet(QStringLiteral("verify")) {}

void TarvosConfig::setAvailableClients(const TarvosDiscoveryResponse& answer) {
    if (!answer.success) return;
    replaceAvailable(answer.services);
    if (!availableClients.empty()) tarvosClient = availableClients.front();
}

}  // namespace velmora::process
