// Loading the sign-in browser module.
#include "standalone_screens/login/sign_in_browser.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

#include "core/logging/logger.h"

namespace velmora::standalone {

namespace {

// The module's file name without its suffix (".so", ".dll"), which the loader adds.
constexpr const char* kModuleName = "velmora_signin_browser";

QString& moduleFolder() {
    static QString folder;
    return folder;
}

const Logger& logger() {
    static const Logger l(loggerName15(QStringLiteral("SignInBrowser")));
    return l;
}

}  // namespace

void SignInBrowser::setModuleFolderForTests(const QString& folder) {
    moduleFolder() = folder;
}

SignInBrowser* SignInBrowser::module() {
    static SignInBrowser* loaded = []() -> SignInBrowser* {
        // Only the program's own folder (never the working folder or a search path): the module runs
        // with the program's rights.
        const QString folder =
            moduleFolder().isEmpty() ? QCoreApplication::applicationDirPath() : moduleFolder();
        QPluginLoader loader(QDir(folder).filePath(QString::fromLatin1(kModuleName)));
        QObject* instance = loader.instance();
        auto* browser = qobject_cast<SignInBrowser*>(instance);
        if (!browser) {
            logger().severe(QStringLiteral("SIGN.IN.BROWSER.NOT.LOADED: ") + loader.errorString());
            return nullptr;
        }
        VLOG_FINE(logger(), QStringLiteral("SIGN.IN.BROWSER.LOADED: ") + loader.fileName());
        return browser;
    }();
    return loaded;
}

}  // namespace velmora::standalone
