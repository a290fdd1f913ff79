// The preferences store: a store separate from the key-value store of the user values, in the file
// "preferences.json" of the data folder. It holds the theme choice "theme_customizer" and the list
// "test_tr" of translation keys asked for before any translation file was loaded.
#pragma once

#include <QString>
#include <optional>

#include "core/storage/key_value_store.h"

namespace velmora {

class LocalPreferences {
public:
    // Opens the store (a failure is logged at SEVERE and the store starts empty) and answers the stored
    // "theme_customizer" text, which start-up hands to the theme.
    static std::optional<QString> init();
    // The stored "theme_customizer" text.
    static std::optional<QString> initData();

    // The store, opened on first use in the standalone data folder.
    static KeyValueStore& store();
    // Waits until every value written reached the file (at the program's end); a write that could not
    // reach it is logged at SEVERE.
    static void flush();

    // Test seam: the next use opens the store again.
    static void resetForTests();
};

}  // namespace velmora
