// The interface languages: code (names the translation file), label (shown in the language menus) and
// text form ("LanguageTypes.italiano").
#pragma once

#include <QString>

namespace velmora {

enum class LanguageTypes { italiano, english };

inline QString languageCode(LanguageTypes language) {
    return language == LanguageTypes::italiano ? QStringLiteral("it") : QStringLiteral("en");
}

inline QString languageLabel(LanguageTypes language) {
    return language == LanguageTypes::italiano ? QStringLiteral("Italiano") : QStringLiteral("English");
}

inline QString languageText(LanguageTypes language) {
    return language == LanguageTypes::italiano ? QStringLiteral("LanguageTypes.italiano")
                                               : QStringLiteral("LanguageTypes.english");
}

}  // namespace velmora
