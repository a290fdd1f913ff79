// Loading the environment values from the brand asset.
#include "core/settings/environment_properties.h"

#include <utility>

#include "core/brand/assets.h"
#include "core/settings/properties_reader.h"

namespace velmora {

// Holds the environment values in one function-local static and overlays them with the entries of
// a properties text. loadFromAsset reads the asset, refuses a blank one and passes the text to
// load, which copies the known keys and finds the customer's platform by elimination. Loading goes
// over the current values, so what the text does not name stays as it was.
EnvironmentProperties& EnvironmentProperties::instance() {
    static EnvironmentProperties properties;
    return properties;
}

void EnvironmentProperties::resetForTests() {
    instance() = EnvironmentProperties();
}

void EnvironmentProperties::load(const QString& text) {
    // Parsing finishes before the first field is assigned, so a text that fails to parse changes
    // nothing.
    const Properties p = Properties::parse(text);
    const auto take = [&p](const char* key, QString& field) {
        const QString k = QString::fromLatin1(key);
        if (p.contains(k)) field = p.value(k);
    };
    take("api.version", apiVersion);
    take("env.default", platformDefault);
    take("env.wextor", platformWextor);
    // The customer's platform: the first "env." key that names none of the fixed environments.
    for (const QString& key : p.keys()) {
        if (!key.startsWith(QLatin1String("env."))) continue;
        // Cuts the four characters of "env.": "env.north" gives the id "north", while a bare
        // "env." gives an empty id and is skipped.
        const QString tenant = key.mid(4);
        if (tenant.isEmpty() || tenant == QLatin1String("default") || tenant == QLatin1String("wextor") ||
            tenant == QLatin1String("sharepoint") || tenant == QLatin1String("test"))
            continue;
        platformCustomerTenant = tenant;
        platformCustomer = p.value(key);
        // The first match in the order of p.keys() wins; further unknown "env." keys are ignored.
        break;
    }
    take("env.sharepoint", platformSharepoint);
    take("env.test", platformTest);
    take("redirect.default", redirectDefault);
    take("redirect.wextor", redirectWextor);
    take("redirect.sharepoint", redirectSharepoint);
    take("tarvos.discovery", tarvosDiscovery);
    take("tarvos.default", tarvosDefault);
    take("tarvos.verify", tarvosVerify);
    take("recovery.page", recoveryPage);
    take("guide.page", guidePage);
    take("tarvos.support", tarvosSupport);
    take("oauth2.enable", oauth2Enable);
    take("oauth2.realm", oauth2Realm);
    take("oauth2.clientid", oauth2ClientId);
}

void EnvironmentProperties::loadFromAsset() {
    const QString text = QString::fromUtf8(readAsset(QString::fromLatin1(kAssetPath)));
    if (text.trimmed().isEmpty())
        throw PropertiesException(QStringLiteral("PROPERTIES.EMPTY"),
                                  QString::fromLatin1(kAssetPath) + QStringLiteral(" is empty"));
    load(text);
}

}  // namespace velmora
