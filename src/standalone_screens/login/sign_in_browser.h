// The organisation sign-in's embedded browser behind an interface. Qt WebEngine and the libraries it
// brings are large (they take a good part of the program's start and memory), and most installations never
// open the sign-in: the browser lives in a module beside the program that is loaded the first time the
// sign-in page opens, never at start.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace velmora::standalone {

class SignInBrowser {
public:
    virtual ~SignInBrowser() = default;

    // Asked before each navigation: the address and whether it is the main frame's; false cancels it.
    using NavigationDecision = std::function<bool(const QUrl& url, bool isMainFrame)>;

    // The sign-in's browser profile (a QWebEngineProfile): made on the first call, kept until the program
    // ends; its storage and cache under `storageFolder`, or in memory only when it is empty.
    virtual QObject* profile(const QString& storageFolder) = 0;
    // A browser view over `profile` with no context menu: every navigation goes through `decide`, every
    // permission the page asks for is denied, its console messages are dropped.
    virtual QWidget* createView(QObject* profile, NavigationDecision decide, QWidget* parent) = 0;
    virtual void load(QWidget* view, const QUrl& url) = 0;

    // The module, loaded on the first call from the program's folder (or the one set for tests); null
    // when it cannot be loaded (the reason is logged at SEVERE).
    static SignInBrowser* module();
    // Tests and benchmarks run from other folders than the program's.
    static void setModuleFolderForTests(const QString& folder);
};

}  // namespace velmora::standalone

#define VELMORA_SIGN_IN_BROWSER_IID "org.velmora.SignInBrowser/1"
Q_DECLARE_INTERFACE(velmora::standalone::SignInBrowser, VELMORA_SIGN_IN_BROWSER_IID)
