// The endpoints of the remote signing service, as both twins of TarvosConfig hold them: the fixed
// discovery and verification endpoints, the services announced by discovery, the enabled list the
// login loops try and the current service. `Self` is the twin (one instance each, made on first use);
// `Config` its endpoint type. The twins differ in the verification endpoint's code and in what a
// discovery answer does to the lists.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "clients/signing_service/endpoint_list.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"

namespace velmora::tarvos {

template <typename Self, typename Config>
class EndpointSet {
public:
    using Endpoint = std::shared_ptr<Config>;

    static Self& instance() {
        auto& config = slot();
        if (!config) config.reset(new Self);
        return *config;
    }
    // Test seam: a new configuration built from the environment values as they stand now.
    static void resetForTests() { slot().reset(new Self); }

    Endpoint discoveryClient;
    // The current endpoint; null until a discovery or a login sets it.
    Endpoint tarvosClient;
    std::vector<Endpoint> availableClients;
    std::vector<Endpoint> enabledClients;
    Endpoint verifyClient;

    // The current endpoint; TarvosException "C002" when none is set.
    Config& current() const {
        requireCurrentEndpoint(tarvosClient.get());
        return *tarvosClient;
    }

    // A new endpoint with its HTTP client; a refused address leaves it without one (logged).
    Endpoint makeEndpoint(const QString& uri, const QString& code) const {
        auto endpoint = std::make_shared<Config>(uri, code);
        initEndpoint(*endpoint, _logger);
        return endpoint;
    }

protected:
    // The discovery endpoint is "recovery"; the verification endpoint's code is the twin's.
    explicit EndpointSet(const QString& verifyCode) : _logger(loggerName15(QStringLiteral("TarvosConfig"))) {
        const auto& env = EnvironmentProperties::instance();
        discoveryClient = makeEndpoint(env.tarvosDiscovery, QStringLiteral("recovery"));
        verifyClient = makeEndpoint(env.tarvosVerify, verifyCode);
    }

    // The available list replaced by the announced services that are accepted (see acceptService).
    template <typename Services>
    void replaceAvailable(const Services& services) {
        availableClients.clear();
        for (const auto& service : services) {
            if (acceptService(service, _logger))
                availableClients.push_back(makeEndpoint(*service.uri, *service.code));
        }
    }

    Logger _logger;

private:
    static std::unique_ptr<Self>& slot() {
        static std::unique_ptr<Self> config;
        return config;
    }
};

}  // namespace velmora::tarvos
