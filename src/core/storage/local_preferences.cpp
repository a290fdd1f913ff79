// The preferences store.
#include "core/storage/local_preferences.h"

#include <memory>

#include "core/logging/logger.h"
#include "core/storage/data_folder.h"

namespace velmora {
namespace {

// Null until store() first runs; returned by reference so that store(), flush() and
// resetForTests() all act on the one holder.
std::unique_ptr<KeyValueStore>& preferences() {
    static std::unique_ptr<KeyValueStore> store;
    return store;
}

const Logger& logger() {
    static const Logger logger(QStringLiteral("LocalPreferences"));
    return logger;
}

}  // namespace

KeyValueStore& LocalPreferences::store() {
    auto& store = preferences();
    // Before the data folder is known the preferences live in memory only; the file is opened once it is.
    const QString folder = dataFolder();
    // Replacing the memory-only store destroys it, so a reference taken earlier ends here: call
    // store() anew instead of keeping one.
    if (!store || (store->filePath().isEmpty() && !folder.isEmpty())) {
        store = std::make_unique<KeyValueStore>(
            folder.isEmpty() ? QString() : folder + QStringLiteral("/preferences.json"));
        try {
            // When this throws, the empty store stays in the holder with its path set, so later
            // calls do not read the file again.
            store->open();
        } catch (const StoreException& e) {
            logger().severe(e.code() + QLatin1Char('-') + e.message());
        }
    }
    return *store;
}

std::optional<QString> LocalPreferences::init() {
    store();
    return initData();
}

std::optional<QString> LocalPreferences::initData() {
    return store().getString(QStringLiteral("theme_customizer"));
}

void LocalPreferences::flush() {
    // Asks the holder, not store(), so that flushing never opens a store.
    if (!preferences()) return;
    try {
        preferences()->flush();
    } catch (const StoreException& e) {
        logger().severe(e.code() + QLatin1Char('-') + e.message());
    }
}

void LocalPreferences::resetForTests() {
    // The store's destructor waits for pending writes.
    preferences().reset();
}

}  // namespace velmora
