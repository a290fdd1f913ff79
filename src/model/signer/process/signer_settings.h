// The process actor's settings: the interface language.
#pragma once

#include <QString>
#include <optional>

#include "core/localization/language_types.h"

namespace velmora::process {

class SignerSettings {
public:
    // "en" selects English; none or any other text (also "EN") Italian.
    void setLanguage(const std::optional<QString>& code);

    LanguageTypes language = LanguageTypes::italiano;
};

}  // namespace velmora::process
