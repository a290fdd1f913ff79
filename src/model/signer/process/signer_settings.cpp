// The process actor's settings.
#include "model/signer/process/signer_settings.h"

#include "core/logging/logger.h"

namespace velmora::process {

// Maps the language code to one of two interface languages and logs both. A missing code is
// unequal to "en", so it gives Italian and appears in the log as "null".
void SignerSettings::setLanguage(const std::optional<QString>& code) {
    static const Logger logger(QStringLiteral("SignerSettings "));
    language = code == QStringLiteral("en") ? LanguageTypes::english : LanguageTypes::italiano;
    VLOG_FINE(logger, QStringLiteral("BIND.ACTOR.SETTINGS.SET.LANG |") +
                          code.value_or(QStringLiteral("null")) + QLatin1Char('|') + languageText(language) +
                          QLatin1Char('|'));
}

}  // namespace velmora::process
