// Discovery and login loop of the process interface.
#include "clients/signing_service/process/tarvos_repository.h"

#include <stdexcept>

#include "clients/signing_service/login_loop.h"
#include "clients/signing_service/process/tarvos_client.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "core/utils/platform_information.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

// Binds the shared tracedDiscovery, tracedLogin and loginLoop helpers to the process client and
// the TarvosConfig singleton. Discovery fills the available list and then the enabled one, and the
// login walks the enabled list, so discovery has to run first for its services to be asked. Both
// steps work on the shared tarvosClient.
QCoro::Task<> TarvosRepository::discovery() {
    return tarvos::tracedDiscovery(
        tarvos::repositoryLogger(), TarvosConfig::instance().enabledClients,
        [] { return TarvosClient::instance().discovery(); },
        [](const TarvosDiscoveryResponse& answer) {
            auto& config = TarvosConfig::instance();
            config.setAvailableClients(answer);
            tarvos::enableNewServices(config.enabledClients, config.availableClients);
            if (config.availableClients.empty())
                throw std::runtime_error("no remote signing service available");
            // An unsuccessful answer leaves the available list as it was, so here the first
            // service of an earlier list becomes current.
            config.tarvosClient = config.availableClients.front();
        });
}

QCoro::Task<TarvosGetSignerResponse> TarvosRepository::loginAvailable(SignerBean* bean) {
    const QString tag = QStringLiteral("LOGIN.AVAILABLE: ") + bean->actorId + QLatin1Char('|') +
                        PlatformInformation::getApplicationVersion() + QLatin1Char('|') +
                        PlatformInformation::systemName();
    return tarvos::tracedLogin<TarvosGetSignerResponse>(
        tag, tarvos::repositoryLogger(), [bean](TraceEvent* trace) {
            auto& config = TarvosConfig::instance();
            // The loop gets the address of tarvosClient, not a copy, so it can change the current
            // endpoint. The bean is held as a raw pointer and must outlive the task.
            return tarvos::loginLoop<TarvosGetSignerResponse>(
                trace, config.enabledClients, &config.tarvosClient,
                [bean](Endpoint endpoint) { return TarvosClient::instance().getSigner(endpoint, bean); },
                [](TarvosClientConfig&, bool) {});
        });
}

}  // namespace velmora::process
