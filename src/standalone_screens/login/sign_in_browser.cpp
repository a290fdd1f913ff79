// Loading the sign-in browser module.
#include "standalone_screens/login/sign_in_browser.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <map>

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
    // Only the program's own folder (never the working folder or a search path): the module runs with the
    // program's rights. Looked for once per folder: the program asks its own folder only, while tests may
    // ask another one after the module was loaded from the first.
    static std::map<QString, SignInBrowser*> loaded;
    const QString folder = moduleFolder().isEmpty() ? QCoreApplication::applicationDirPath() : moduleFolder();
    if (const auto found = loaded.find(folder); found != loaded.end()) return found->second;
    QPluginLoader loader(QDir(folder).filePath(QString::fromLatin1(kModuleName)));
    auto* browser = qobject_cast<SignInBrowser*>(loader.instance());
    if (browser)
        VLOG_FINE(logger(), QStringLiteral("SIGN.IN.BROWSER.LOADED: ") + loader.fileName());
    else
        logger().severe(QStringLiteral("SIGN.IN.BROWSER.NOT.LOADED: ") + loader.errorString());
    loaded.emplace(folder, browser);
    return browser;
}

}  // namespace velmora::standalone
