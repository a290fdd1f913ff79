// The sign-in browser module: Qt WebEngine behind the program's SignInBrowser interface. It is built as a
// module of its own, loaded at run time, and links none of the program's libraries: it reaches the program
// only through the interface.
#include <QCoreApplication>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineView>

#include "standalone_screens/login/sign_in_browser.h"

namespace velmora::standalone {

namespace {

// The browser page: navigations go through the decision, permissions are denied, the console is quiet.
class SignInPage : public QWebEnginePage {
public:
    // The decision is moved into the page, so it lives as long as the page does. Each handler
    // below answers its request at once, so none is left waiting for a prompt.
    SignInPage(QWebEngineProfile* profile, SignInBrowser::NavigationDecision decide, QObject* parent)
        : QWebEnginePage(profile, parent), _decide(std::move(decide)) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // False drops the navigation before it loads. Subframes are asked about too, with
        // isMainFrame false; the navigation type is not passed on.
        return _decide(url, isMainFrame);
    }
    // The base class writes these messages to the program's log; the empty override keeps page
    // text out of it.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    SignInBrowser::NavigationDecision _decide;
};

}  // namespace

class SignInBrowserModule : public QObject, public SignInBrowser {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_SIGN_IN_BROWSER_IID)
    Q_INTERFACES(velmora::standalone::SignInBrowser)
public:
    // The first call fixes the profile: later calls return the same one and ignore their
    // storageFolder.
    QObject* profile(const QString& storageFolder) override {
        if (!_profile) {
            if (!storageFolder.isEmpty()) {
                // A named profile can keep its data on disk. The paths are set before any page
                // uses it: a folder "/a" gives "/a/storage" and "/a/cache".
                _profile = new QWebEngineProfile(QStringLiteral("signin"), qApp);
                _profile->setPersistentStoragePath(storageFolder + QStringLiteral("/storage"));
                _profile->setCachePath(storageFolder + QStringLiteral("/cache"));
            } else {
                // Without a name the profile is off the record: cookies and cache stay in memory.
                _profile = new QWebEngineProfile(qApp);
            }
        }
        return _profile;
    }

    QWidget* createView(QObject* profile, NavigationDecision decide, QWidget* parent) override {
        auto* view = new QWebEngineView(parent);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        // The page is the view's child and goes with it. A profile must outlive its pages, which
        // is why qApp owns it and not a view.
        view->setPage(new SignInPage(qobject_cast<QWebEngineProfile*>(profile), std::move(decide), view));
        return view;
    }

    void load(QWidget* view, const QUrl& url) override {
        // A null view, or one of another type, is ignored.
        if (auto* browser = qobject_cast<QWebEngineView*>(view)) browser->load(url);
    }

private:
    QWebEngineProfile* _profile = nullptr;
};

}  // namespace velmora::standalone

#include "sign_in_browser_module.moc"
