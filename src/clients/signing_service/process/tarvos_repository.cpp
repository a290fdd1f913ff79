// Discovery and login loop of the process interface.
#include "clients/signing_service/process/tarvos_repository.h"

#include <exception>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/endpoint_list.h"
#include "clients/signing_service/login_loop.h"
#include "clients/signing_service/process/tarvos_client.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "core/logging/trace_event.h"
#include "core/settings/global_settings.h"
#include "core/utils/platform_information.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::process {

namespace {

using tarvos::errorText;
using tarvos::orNull;

const Logger& logger() {
    static const Logger l(loggerName15(QStringLiteral("TarvosRepository")));
    return l;
}

}  // namespace

QCoro::Task<> TarvosRepository::discovery() {
    return tarvos::tracedDiscovery(
        logger(), TarvosConfig::instance().enabledClients,
        [] { return TarvosClient::instance().discovery(); },
        [](const TarvosDiscoveryResponse& answer) {
            auto& config = TarvosConfig::instance();
            config.setAvailableClients(answer);
            tarvos::enableNewServices(config.enabledClients, config.availableClients);
            if (config.availableClients.empty())
                throw std::runtime_error("no remote signing service available");
            config.tarvosClient = config.availableClients.front();
        });
}

QCoro::Task<TarvosGetSignerResponse> TarvosRepository::loginAvailable(SignerBean* bean) {
    const QString tag = QStringLiteral("LOGIN.AVAILABLE: ") + bean->actorId + QLatin1Char('|') +
                        PlatformInformation::getApplicationVersion() + QLatin1Char('|') +
                        PlatformInformation::systemName();
    return tarvos::tracedLogin<TarvosGetSignerResponse>(tag, logger(), [bean](TraceEvent* trace) {
        auto& config = TarvosConfig::instance();
        return tarvos::loginLoop<TarvosGetSignerResponse>(
            trace, config.enabledClients, &config.tarvosClient,
            [bean](Endpoint endpoint) { return TarvosClient::instance().getSigner(endpoint, bean); },
            [](TarvosClientConfig&, bool) {});
    });
}

}  // namespace velmora::process
