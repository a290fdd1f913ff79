// The process local store.
#include "v3/services/store_service.h"

#include <QDir>
#include <QStandardPaths>

#include "helpers/services/documents/store_service.h"
#include "v3/logic/signer_bean.h"

namespace velmora::process {

// Prepares the local side of the process: init() finds or creates the working folder under
// Documents, and initStorage() fills the shared SignerBean from the stored values. The key-value
// store belongs to the standalone store service and must be open before initStorage() runs;
// otherwise that is logged and the bean stays unchanged.
StoreService& StoreService::instance() {
    static StoreService service;
    return service;
}

void StoreService::resetForTests() {
    instance()._pathTmp.clear();
}

void StoreService::init() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents location this would be "/tmp" at the root, which the isEmpty() test
    // below keeps from being used.
    const QString tmp = documents + QStringLiteral("/tmp");
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP: ") + tmp);
    // The Documents folder itself may not exist yet on a fresh account: create the parents too.
    if (!documents.isEmpty() && (QDir(tmp).exists() || QDir().mkpath(tmp)))
        _pathTmp = tmp;
    else
        consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP.ERROR: cannot create ") + tmp);
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.DOC: ") + documents);
}

void StoreService::initStorage() {
    auto& bean = SignerBean::instance();
    const KeyValueStore* store = standalone::StoreService::instance().keyValueStore();
    if (!store)
        return logger().severe(QStringLiteral("STORE.SERVICE.INIT.ERROR the key-value store is not open"));
    bean.actorId = store->getString(QStringLiteral("velmora.userid")).value_or(QString());
    // A missing language is passed on as no value, unlike the texts around it, which fall back to
    // a default.
    bean.settings.setLanguage(store->getString(QStringLiteral("language")));
    bean.email = store->getString(QStringLiteral("velmora.email")).value_or(QString());
    // A choice never stored counts as "0", so the tutorial is not hidden.
    bean.hideTutorial = store->getString(QStringLiteral("hide.tutorial")).value_or(QStringLiteral("0"));
}

}  // namespace velmora::process
