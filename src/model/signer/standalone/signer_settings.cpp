// The standalone signer settings.
#include "model/signer/standalone/signer_settings.h"

#include "core/logging/logger.h"

namespace velmora::standalone {

// Holds the one process-wide set of interface settings, created at the first call. setLogLevel
// also changes the root logger at once, while setLanguage only stores its choice.
SignerSettings& SignerSettings::instance() {
    static SignerSettings settings;
    return settings;
}

void SignerSettings::resetForTests() {
    // Assigns into the same object, so references taken earlier stay valid; the root level of
    // Logger is not put back.
    instance() = SignerSettings();
}

void SignerSettings::setLanguage(const QString& code) {
    selectedLanguage = code == QLatin1String("it") ? LanguageTypes::italiano : LanguageTypes::english;
}

void SignerSettings::setLogLevel(const QString& level) {
    if (level == QLatin1String("debug")) {
        logLevel = level;
        Logger::setRootLevel(Level::Finest);
    } else if (level == QLatin1String("error")) {
        logLevel = level;
        Logger::setRootLevel(Level::Severe);
    } else {
        logLevel = QStringLiteral("info");
        Logger::setRootLevel(Level::Fine);
    }
}

}  // namespace velmora::standalone
