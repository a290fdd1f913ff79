// Making endpoints and accepting announced services, for both twins of TarvosConfig.
#include "clients/signing_service/endpoint_list.h"

#include "model/signing_service/tarvos_exception.h"
#include "model/wire/wire_json.h"

namespace velmora::tarvos {

// Prepares endpoints and screens announced services for the endpoint lists.
// EndpointSet::replaceAvailable asks acceptService first and only then makes an endpoint, which
// runs initEndpoint.
void initEndpoint(TarvosEndpoint& endpoint, const Logger& logger) {
    try {
        // A TarvosException stops here, so one refused address does not keep EndpointSet's
        // constructor from finishing.
        endpoint.init();
    } catch (const TarvosException& e) {
        VLOG_SEVERE(logger, QStringLiteral("ENDPOINT.INIT ") + endpoint.code() + QLatin1Char('|') +
                                endpoint.uri() + QLatin1Char('|') + e.code() + QLatin1Char('-') +
                                e.message());
    }
}

void requireCurrentEndpoint(const TarvosEndpoint* current) {
    if (!current)
        throw TarvosException(QStringLiteral("C002"), QStringLiteral("No current remote signing service"));
}

bool acceptService(const standalone::TarvosService& service, const Logger& logger) {
    // Both optionals are dereferenced below and again by replaceAvailable. Unlike a refused
    // address, an incomplete entry raises out of the whole list instead of being skipped.
    if (!service.code || !service.uri)
        throw wire::WireFormatError(QStringLiteral("discovery service without code or address"));
    QString why;
    if (RestApiClient::isAllowedServiceAddress(*service.uri, &why)) return true;
    VLOG_SEVERE(logger, QStringLiteral("SERVICE.REFUSED ") + *service.code + QLatin1Char('|') +
                            RestApiClient::withoutUserInfo(*service.uri) + QLatin1Char('|') + why);
    return false;
}

}  // namespace velmora::tarvos
