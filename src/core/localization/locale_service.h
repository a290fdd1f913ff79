// The interface texts: the current language, its translation map (loaded from the asset
// "brand/assets/l10n/lang_<code>.json"), and readable texts made from the keys while no map is loaded.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/bloc/launch.h"
#include "core/localization/language_types.h"

namespace velmora {

class LocaleService {
public:
    static LocaleService& instance();

    // The key's text; without a map, the key's readable form; "" when the map lacks the key.
    static QString translate(const QString& key);
    // The key's text with "%1", "%2", ... replaced by the parameters in that order.
    static QString translateParams(const QString& key, const QStringList& parameters);
    // The key split at "_", each part capitalised, joined by blanks (the key itself when a part is
    // empty); the key is remembered in the preferences list "test_tr".
    static QString autoTranslate(const QString& key);
    // Adds the key to "test_tr" once. Never raises.
    static void at(const QString& key);

    // Makes the language current and loads its file. Answers false (and logs at SEVERE) when the file is
    // missing or not a JSON object, keeping the previous map; also false, without a log, when another
    // language became current while the file loaded (its map is then dropped).
    QCoro::Task<bool> change(LanguageTypes language);

    LanguageTypes currentLanguage() const { return _current; }
    bool hasTranslations() const { return _map.has_value(); }

    // Test seam: Italian and no map.
    static void resetForTests();
    // Test seam: replaces (or adds) texts of the loaded map until the next language change.
    static void setTextsForTests(const QHash<QString, QString>& texts);

private:
    LanguageTypes _current = LanguageTypes::italiano;
    // The changes under way; a reset cancels them.
    TaskScope _changes;
    std::optional<QHash<QString, QString>> _map;
};

}  // namespace velmora
