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
    auto& config = TarvosConfig::instance();
    TraceEvent trace(QStringLiteral("DISCOVERY: "));
    tarvos::appendEnabledCodes(trace, config.enabledClients);
    try {
        auto call = TarvosClient::instance().discovery();
        const TarvosDiscoveryResponse answer = co_await std::move(call);
        trace.append(QStringLiteral("|DISCOVERY.N: ")).append(static_cast<qint64>(answer.services.size()));
        config.setAvailableClients(answer);
        tarvos::enableNewServices(config.enabledClients, config.availableClients);
        if (config.availableClients.empty()) throw std::runtime_error("no remote signing service available");
        config.tarvosClient = config.availableClients.front();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(logger(), QStringLiteral("ERROR: ") + errorText(e));
    }
    trace.traceCall(logger());
}

QCoro::Task<TarvosGetSignerResponse> TarvosRepository::loginAvailable(SignerBean* bean) {
    auto& config = TarvosConfig::instance();
    TraceEvent trace(QStringLiteral("LOGIN.AVAILABLE: ") + bean->actorId + QLatin1Char('|') +
                     PlatformInformation::getApplicationVersion() + QLatin1Char('|') +
                     PlatformInformation::systemName());
    std::optional<TarvosGetSignerResponse> result;
    std::optional<TarvosException> failure;
    try {
        TarvosGetSignerResponse kept = TarvosGetSignerResponse::empty();
        const std::vector<Endpoint> endpoints = config.enabledClients;
        for (const auto& endpoint : endpoints) {
            config.tarvosClient = endpoint;
            auto call = TarvosClient::instance().getSigner(endpoint, bean);
            TarvosGetSignerResponse answer = co_await std::move(call);
            if (answer.success) {
                auto settings = tarvos::loadLoginSettings(answer.settingsB64);
                trace.append(co_await std::move(settings));
                trace.append(QStringLiteral("|LOGGON: ") + endpoint->code() + QLatin1Char('|') +
                             GlobalSettings::instance().toString());
                result = answer;
                break;
            }
            trace.append(QLatin1Char('|') + endpoint->code() + QLatin1Char('|') + orNull(answer.errorCode) +
                         QLatin1Char('-') + orNull(answer.errorMessage));
            if (tarvos::keepOrStop(kept, answer)) {
                result = answer;
                break;
            }
        }
        if (!result) result = kept;
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(logger(), QStringLiteral("ERROR: ") + errorText(e));
        failure = TarvosException(QStringLiteral("C010"), errorText(e));
    }
    trace.traceCall(logger());
    if (failure) throw *failure;
    co_return std::move(*result);
}

}  // namespace velmora::process
