// The application engine's start-up of the core and its end (the engine's values and accessors are in
// app_engine.cpp, in the core library, so that every library can read them).
#include <QCoreApplication>
#include <QPointer>

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/bloc/launch.h"
#include "core/brand/assets.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger_manager.h"
#include "core/platform/file_system.h"
#include "core/settings/environment_properties.h"
#include "core/settings/installation_settings.h"
#include "core/storage/local_preferences.h"
#include "core/storage/temporaries_journal.h"
#include "core/utils/platform_information.h"
#include "core/utils/work_stop.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/top_menu.h"

namespace velmora {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("AppEngine.init"));
    return l;
}

}  // namespace

QCoro::Task<> AppEngine::init() {
    // 1. Package information.
    PlatformInformation::init();
    _velmoraRevision = PlatformInformation::getApplicationRevision();
    // 2. Folders of both interfaces.
    auto& store = shared::StoreService::instance();
    store.init();
    process::StoreService::instance().init();
    // 3. Every record to the console and the day's log file.
    Logger::setRootLevel(Level::All);
    installRootLogListener();
    // 4. The day's log file.
    LoggerManager::instance().initialize(store.sandboxLogs());
    // 5. The start-up line.
    logger().config(QStringLiteral("INITIALIZED: ") + PlatformInformation::getApplicationVersion() +
                    QLatin1Char('-') + PlatformInformation::systemName());
    // A temporary folder that could not be used (a link is never followed): told once.
    for (const QString& refused :
         {store.temporaryFolderRefusal(), process::StoreService::instance().temporaryFolderRefusal()})
        if (!refused.isEmpty()) logger().severe(QStringLiteral("TEMPORARY.FOLDER.REFUSED: ") + refused);
    // Temporaries that earlier runs named in their journals and left behind (a run killed during a save,
    // a crash before the signed copies were discarded); those of instances still running stay.
    // Copies are removed only directly inside the program's two temporary folders.
    auto& journal = TemporariesJournal::instance();
    for (const QString& path :
         journal.start(store.sandboxTemporaries(), {process::StoreService::instance().sandboxTemporaries()}))
        logger().config(QStringLiteral("TEMPORARY.REMOVED: ") + path);
    // A journal not read (no regular file of its own, or too large) and a line not acted on: told once.
    for (const TemporariesJournal::Skipped& ignored : journal.ignoredJournals())
        logger().severe(QStringLiteral("TEMPORARY.JOURNAL.IGNORED: ") + ignored.reason +
                        QStringLiteral(": ") + ignored.what);
    for (const TemporariesJournal::Skipped& left : journal.leftLines())
        logger().info(QStringLiteral("TEMPORARY.LEFT: ") + left.reason + QStringLiteral(": ") + left.what);
    if (const int more = journal.leftLineCount() - int(journal.leftLines().size()); more > 0)
        logger().info(QStringLiteral("TEMPORARY.LEFT: %1 more lines").arg(more));
    for (const QString& asset : assetOverrides())
        logger().config(QStringLiteral("ASSET.OVERRIDE: ") + asset + QStringLiteral(" from ") +
                        assetOverrideFolder());
    // The installation's own settings (the log archive's key and nonce), never logged.
    InstallationSettings::instance().load();
    // 6. Level changes are logged.
    _levelListener = Logger::addLevelListener(
        [](Level level) { VLOG_INFO(logger(), QStringLiteral("The new log level is ") + levelName(level)); });
    // 7. The environment values first, so that the stored help addresses fall back to the brand's values;
    // then the user values of both interfaces (the stored log level is applied here).
    store.loadEnvironmentProperties();
    store.initStorage();
    process::StoreService::instance().initStorage();
    // 8. Folders at the finest level.
    if (Logger::rootLevel() == Level::Finest) store.infoDebugSandbox();
    // 9. The start language, on the console only.
    consoleLine(QStringLiteral("LINGUA INIZIALE |") +
                languageText(standalone::SignerSettings::instance().selectedLanguage) + QLatin1Char('|'));
    // 10. The start language; nothing waits for its file.
    launch(LocaleService::instance().change(standalone::SignerSettings::instance().selectedLanguage),
           logger(), QStringLiteral("LANGUAGE"));
    // The standalone menu models register how they are rebuilt, so the login can rebuild them.
    standalone::DashMenus::instance();
    standalone::TopMenus::instance();
    // 11. The embedded browser of the organisation sign-in.
    if (oauth2Enable()) createWebViewEnvironment();
    // Nothing signed stays behind in a temporary folder once the program ends. Connected once per
    // application (Qt refuses a unique connection to a function that is not a member of a QObject, so
    // the connection is kept rather than asked to be unique).
    static QPointer<QCoreApplication> connectedTo;
    if (auto* application = QCoreApplication::instance(); application && connectedTo != application) {
        connectedTo = application;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, &AppEngine::atExit);
    }
    co_return;
}

void AppEngine::atExit() {
    // Work on the pool that nobody waits for any more (the check at confirmation) ends at once: the
    // program's end waits for the pool.
    WorkStop::stopAll();
    // Every user value written reaches its file first: the journal's end below removes what its
    // temporaries name, a store's file being written among them.
    shared::StoreService::instance().flushStore();
    LocalPreferences::flush();
    shared::StoreService::instance().discardTemporaries();
    process::StoreService::instance().discardTemporaries();
    // Then whatever else this run named, and its journal and lock.
    for (const QString& path : TemporariesJournal::instance().finish())
        logger().severe(QStringLiteral("TEMPORARY.KEPT: ") + path);
}

void AppEngine::createWebViewEnvironment() {
    // Inside the data folder and readable by the user only: the sign-in page keeps cookies there.
    const QString folder = shared::StoreService::instance().dataFolder() + QStringLiteral("/webview");
    if (!platform::makeUserOnlyFolder(folder)) {
        logger().severe(QStringLiteral("WEBVIEW.ENVIRONMENT.ERROR cannot prepare ") + folder);
        return;
    }
    webViewEnvironment = WebViewEnvironment{folder};
    VLOG_FINE(logger(), QStringLiteral("WEBVIEW.ENVIRONMENT: ") + folder);
}

}  // namespace velmora
