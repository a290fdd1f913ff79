// The installation's environment values: service addresses, return addresses, help pages, protocol
// version and the organisation sign-in switch. Each value has a built-in default and is read once at
// start from the asset "brand/assets/data/environment.properties"; nothing changes them afterwards.
#pragma once

#include <QString>

namespace velmora {

class EnvironmentProperties {
public:
    static constexpr const char* kAssetPath = "brand/assets/data/environment.properties";

    static EnvironmentProperties& instance();

    // Replaces every value whose key the text holds. Raises PropertiesException when the text cannot
    // be parsed (no value is changed then).
    void load(const QString& text);
    // Reads and loads the asset. Raises AssetException when it is missing or unreadable and
    // PropertiesException when it is empty or cannot be parsed; values keep their defaults then.
    void loadFromAsset();

    // Test seam: every value back to its built-in default.
    static void resetForTests();

    QString apiVersion = QStringLiteral("1.0");
    // Process platform base address per tenant environment ("" when none is configured).
    QString platformDefault;
    QString platformWextor;
    // The customer tenant is configured by a key "env.<tenant id>"; the id is kept beside the address.
    QString platformCustomerTenant;
    QString platformCustomer;
    QString platformSharepoint;
    QString platformTest;
    // Return addresses of the process interface when the launch gives none.
    QString redirectDefault;
    QString redirectWextor;
    QString redirectSharepoint;
    // Remote signing service endpoints.
    QString tarvosDiscovery;
    QString tarvosDefault;
    QString tarvosVerify;
    // Help pages ("recovery.page" and "guide.page" in the asset).
    QString recoveryPage;
    QString guidePage;
    QString tarvosSupport;
    // Organisation sign-in: on exactly when the text is "true".
    QString oauth2Enable = QStringLiteral("false");
    QString oauth2Realm;
    QString oauth2ClientId;
};

}  // namespace velmora
