// The process twin of the remote signing endpoints.
#include "v3/tarvos/tarvos_config.h"

#include "helpers/services/settings/environment_properties.h"
#include "tarvos/client/tarvos_exception.h"
#include "tarvos/client/wire_json.h"

namespace velmora::process {

namespace {
std::unique_ptr<TarvosConfig>& slot() {
    static std::unique_ptr<TarvosConfig> config;
    return config;
}
}  // namespace

TarvosConfig& TarvosConfig::instance() {
    auto& config = slot();
    if (!config) config.reset(new TarvosConfig);
    return *config;
}

void TarvosConfig::resetForTests() {
    slot().reset(new TarvosConfig);
}

TarvosConfig::TarvosConfig() : _logger(loggerName15(QStringLiteral("TarvosConfig"))) {
    const auto& env = EnvironmentProperties::instance();
    discoveryClient = makeEndpoint(env.tarvosDiscovery, QStringLiteral("recovery"));
    verifyClient = makeEndpoint(env.tarvosVerify, QStringLiteral("verify"));
}

Endpoint TarvosConfig::makeEndpoint(const QString& uri, const QString& code) const {
    auto endpoint = std::make_shared<TarvosClientConfig>(uri, code);
    try {
        endpoint->init();
    } catch (const TarvosException& e) {
        VLOG_SEVERE(_logger, QStringLiteral("ENDPOINT.INIT ") + code + QLatin1Char('|') + uri +
                                 QLatin1Char('|') + e.code() + QLatin1Char('-') + e.message());
    }
    return endpoint;
}

TarvosClientConfig& TarvosConfig::current() const {
    if (!tarvosClient)
        throw TarvosException(QStringLiteral("C002"), QStringLiteral("No current remote signing service"));
    return *tarvosClient;
}

void TarvosConfig::setAvailableClients(const TarvosDiscoveryResponse& answer) {
    if (!answer.success) return;
    availableClients.clear();
    for (const auto& service : answer.services) {
        if (!service.code || !service.uri)
            throw wire::WireFormatError(QStringLiteral("discovery service without code or address"));
        QString why;
        if (!RestApiClient::isAllowedServiceAddress(*service.uri, &why)) {
            VLOG_SEVERE(_logger, QStringLiteral("SERVICE.REFUSED ") + *service.code + QLatin1Char('|') +
                                     *service.uri + QLatin1Char('|') + why);
            continue;
        }
        availableClients.push_back(makeEndpoint(*service.uri, *service.code));
    }
    if (!availableClients.empty()) tarvosClient = availableClients.front();
}

}  // namespace velmora::process
