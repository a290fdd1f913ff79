// The standalone user's interface settings: layout keys, language, help addresses, log level and
// time-stamp permissions.
#pragma once

#include <QString>

#include "core/localization/language_types.h"

namespace velmora::standalone {

class SignerSettings {
public:
    static SignerSettings& instance();

    // "it" selects Italian; any other text, or none, English.
    void setLanguage(const QString& code);
    // "debug" → root level FINEST, "error" → SEVERE, anything else → FINE and "info" (exact compare).
    void setLogLevel(const QString& level);
    // True only for the text "enable".
    void setTspPades(const QString& value) { tspPades = value == QLatin1String("enable"); }
    void setTspCades(const QString& value) { tspCades = value == QLatin1String("enable"); }
    // The permission "sign.advanced.tsp"; nothing depends on it.
    void setSignAdvTsp(const QString&) {}

    // Test seam: back to the values after construction.
    static void resetForTests();

    // "hidden": a login opens the workspace instead of the dashboard.
    QString dashKey = QStringLiteral("hidden");
    QString omniKey = QStringLiteral("default");
    LanguageTypes selectedLanguage = LanguageTypes::italiano;
    QString recoveryUrl;
    QString supportUrl;
    QString guideUrl;
    QString logLevel = QStringLiteral("info");
    bool tspPades = false;
    bool tspCades = false;
};

}  // namespace velmora::standalone
