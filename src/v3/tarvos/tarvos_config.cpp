// The process twin of the remote signing endpoints.
#include "v3/tarvos/tarvos_config.h"

#include "helpers/services/settings/environment_properties.h"
#include "tarvos/common/endpoint_list.h"

namespace velmora::process {

namespace {
// Keeps the single TarvosConfig, made on first use with the discovery and verification addresses
// of the environment. Endpoints come from makeEndpoint, which also initialises them; a discovery
// answer refills the available list and chooses the endpoint that current hands out.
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
    // The old object is destroyed, so a reference taken from instance() earlier must not be used
    // afterwards.
    slot().reset(new TarvosConfig);
}

TarvosConfig::TarvosConfig() : _logger(loggerName15(QStringLiteral("TarvosConfig"))) {
    const auto& env = EnvironmentProperties::instance();
    discoveryClient = makeEndpoint(env.tarvosDiscovery, QStringLiteral("recovery"));
    verifyClient = makeEndpoint(env.tarvosVerify, QStringLiteral("verify"));
}

Endpoint TarvosConfig::makeEndpoint(const QString& uri, const QString& code) const {
    auto endpoint = std::make_shared<TarvosClientConfig>(uri, code);
    tarvos::initEndpoint(*endpoint, _logger);
    return endpoint;
}

TarvosClientConfig& TarvosConfig::current() const {
    tarvos::requireCurrentEndpoint(tarvosClient.get());
    return *tarvosClient;
}

void TarvosConfig::setAvailableClients(const TarvosDiscoveryResponse& answer) {
    if (!answer.success) return;
    availableClients.clear();
    for (const auto& service : answer.services) {
        if (tarvos::acceptService(service, _logger))
            availableClients.push_back(makeEndpoint(*service.uri, *service.code));
    }
    // If the first of three services is refused, the second becomes current; if none is accepted,
    // the earlier current endpoint stays.
    if (!availableClients.empty()) tarvosClient = availableClients.front();
}

}  // namespace velmora::process
