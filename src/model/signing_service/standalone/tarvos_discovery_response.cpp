// Reading the discovery answer.
#include "model/signing_service/standalone/tarvos_discovery_response.h"

#include "core/settings/environment_properties.h"
#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Turns the discovery answer into signing services and sign-in settings, or supplies a built-in
// answer without any JSON. TarvosDiscoveryResponse::fromJson drives the reading and hands each
// part to the class that holds it. This default authority stays in force unless an "entraIdApp"
// object replaces it.
const QString EntraIdApp::kDefaultAuthority = QStringLiteral("https://login.microsoftonline.com/common");

TarvosService TarvosService::fromJson(const Json& json) {
    TarvosService service;
    // Kept optional, so an absent code or uri stays distinct from an empty text.
    service.code = wire::optText(json, "code");
    service.uri = wire::optText(json, "uri");
    (void)wire::optText(json, "recovery");
    (void)wire::optText(json, "description");
    return service;
}

std::vector<TarvosService> TarvosService::listFromJson(const Json& answer) {
    std::vector<TarvosService> services;
    if (const Json* list = wire::optArray(answer, "services")) {
        for (const Json& element : *list) {
            // Checked before fromJson looks up keys; one element of another type fails the whole
            // list.
            if (!element.is_object())
                throw wire::WireFormatError(QStringLiteral("type error: 'services' must hold objects"));
            services.push_back(TarvosService::fromJson(element));
        }
    }
    return services;
}

TarvosService TarvosService::defaultService() {
    return TarvosService{QStringLiteral("TARVOS"), EnvironmentProperties::instance().tarvosDefault};
}

EntraIdApp EntraIdApp::fromJson(const Json& json) {
    EntraIdApp app;
    app.authority = wire::requiredText(json, "authority");
    (void)wire::requiredText(json, "tenantId");
    (void)wire::requiredText(json, "clientId");
    app.scope = wire::requiredText(json, "scope");
    app.redirectUri = wire::requiredText(json, "redirectUri");
    return app;
}

TarvosDiscoveryResponse TarvosDiscoveryResponse::fromJson(const Json& json) {
    TarvosDiscoveryResponse answer;
    answer.readBase(json);
    // An answer with an error code ends here, with no services and the default sign-in settings,
    // so missing or malformed parts cannot hide the error.
    if (answer.errorCode) return answer;
    answer.services = TarvosService::listFromJson(json);
    // The object may be absent, but once present it must be complete: a missing "scope" fails the
    // whole answer.
    if (const Json* app = wire::optObject(json, "entraIdApp")) answer.entraIdApp = EntraIdApp::fromJson(*app);
    return answer;
}

TarvosDiscoveryResponse TarvosDiscoveryResponse::discoveryDefault() {
    TarvosDiscoveryResponse answer;
    answer.success = true;
    answer.elapsed = 0;
    // Added by hand, as this answer does not pass through fromJson.
    answer.services.push_back(TarvosService::defaultService());
    return answer;
}

}  // namespace velmora::standalone
