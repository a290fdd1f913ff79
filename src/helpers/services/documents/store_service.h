// The standalone local store: where files live on the user's machine (the data folder ".velmora" in the
// home folder, with "logs" and "tmp"), the key-value store "store.json" of the user values that both
// interfaces share, and the environment values.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "helpers/services/storage/key_value_store.h"
#include "helpers/utils/logger.h"

namespace velmora::standalone {

class StoreService {
public:
    static StoreService& instance();

    // Sets the folders and creates the temporary folder with its parents. Failures are printed on the
    // console; the folder whose step failed stays unset.
    void init();
    // Opens the key-value store in the data folder and loads the stored values into the signer (the
    // stored log level is applied here). Never fails: failures are logged at SEVERE.
    void initStorage();
    // Loads the environment values from their asset. Never fails: failures are logged at SEVERE and the
    // values keep their defaults.
    void loadEnvironmentProperties();
    // Logs the folders at FINEST.
    void infoDebugSandbox();

    QString dataFolder() const { return _pathDoc; }
    QString sandboxTemporaries() const;
    QString sandboxLogs() const;
    // The path of a file of that name in the temporary folder (nothing is created).
    QString sandboxFileTemporary(const QString& name) const;

    // After a successful login: the login's values; `lastCode` is the service code of the remote signing
    // service that accepted it.
    void storeSignerLogin(const QString& lastCode);
    void storeSignerLogout();
    void storeSignerSetting();
    void storeEnabledServices(const QStringList& services);

    // The key-value store shared with the process twin; null until initStorage() opened it.
    KeyValueStore* keyValueStore() const { return _store.get(); }

    // True while signed documents of the workspace wait to be saved.
    bool pendingSave = false;

    // Test seam: back to the state before init().
    static void resetForTests();

    // The home folder: HOME, else USERPROFILE, else the Documents folder.
    static QString homeFolder();

private:
    const Logger& logger() const { return _logger; }

    QString _pathDoc;
    QString _pathTmp;
    std::unique_ptr<KeyValueStore> _store;
    Logger _logger{QStringLiteral("StoreService         ")};
};

}  // namespace velmora::standalone
