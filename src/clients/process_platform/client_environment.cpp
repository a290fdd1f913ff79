// Tenant name to process platform base address.
#include "clients/process_platform/client_environment.h"

#include "core/settings/environment_properties.h"

namespace velmora {

QString calvixHost;

QString ClientEnvironment::envHost(const QString& name) {
    const auto& env = EnvironmentProperties::instance();
    const QString tenant = name.toLower();
    if (tenant == QLatin1String("default") || tenant == QLatin1String("calvix")) return env.platformDefault;
    if (tenant == QLatin1String("wextor")) return env.platformWextor;
    if (tenant == QLatin1String("sharepoint")) return env.platformSharepoint;
    // The customer tenant id may be configured with capitals: compare both sides without case.
    if (!env.platformCustomerTenant.isEmpty() && tenant == env.platformCustomerTenant.toLower())
        return env.platformCustomer;
    if (tenant == QLatin1String("test")) return env.platformTest;
    return QString();
}

}  // namespace velmora
