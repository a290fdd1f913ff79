// The organisation sign-in page.
#include "auth/view/oauth_form.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "auth/bloc/auth_bloc.h"
#include "auth/model/entra_navigation_decision.h"
#include "auth/model/signer.h"
#include "events/menu_registry.h"
#include "globals.h"
#include "helpers/utils/logger.h"

namespace velmora::standalone {

namespace {

// Runs the organisation sign-in in an embedded browser and lets a decision object judge where it
// navigates. The constructor makes that object first, then the page that asks it; the address is
// loaded at the first show. When the decision calls back, an event goes to the login bloc, which
// carries on from there. The browser profile is shared between forms, while view, page and
// decision belong to one form.
const Logger& logger() {
    static const Logger l(QStringLiteral("OauthForm      "));
    return l;
}

// The browser page: navigations go through the decision, permissions are denied, the console is quiet.
class SignInPage : public QWebEnginePage {
public:
    // The page borrows `decision` and asks it during navigation, so the decision must outlive the
    // page.
    SignInPage(QWebEngineProfile* profile, EntraNavigationDecision* decision, QObject* parent)
        : QWebEnginePage(profile, parent), _decision(decision) {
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
    // Returning false makes the browser drop the navigation before it loads; the frame flag goes
    // along so that the decision can tell the main frame from embedded ones.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return _decision->accept(url, isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    EntraNavigationDecision* _decision;
};

}  // namespace

QWebEngineProfile* OauthForm::profile() {
    // The static runs its initialiser at the first call, so the application object must exist by
    // then, and a webViewEnvironment set later no longer changes the profile.
    static QWebEngineProfile* signIn = [] {
        QWebEngineProfile* made;
        if (webViewEnvironment) {
            made = new QWebEngineProfile(QStringLiteral("signin"), qApp);
            made->setPersistentStoragePath(webViewEnvironment->userDataFolder + QStringLiteral("/storage"));
            made->setCachePath(webViewEnvironment->userDataFolder + QStringLiteral("/cache"));
        } else {
            // Without a storage name the profile is off the record: its cookies and cache stay in
            // memory.
            made = new QWebEngineProfile(qApp);
        }
        return made;
    }();
    return signIn;
}

OauthForm::OauthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("OauthForm"));
    VLOG_FINE(logger(), QStringLiteral("OAUTH.FORM.REBUILD |"));
    // The callback holds the bloc weakly, so it does not prolong the bloc's life and does nothing
    // once the bloc is gone.
    std::weak_ptr<AuthBloc> weak = _bloc;
    _decision = std::make_unique<EntraNavigationDecision>(Signer::instance().oauth, [weak] {
        if (auto bloc = weak.lock()) bloc->add<OnTokenEntraIDEvent>();
    });
    _view = new QWebEngineView(this);
    _view->setObjectName(QStringLiteral("OauthBrowser"));
    _view->setContextMenuPolicy(Qt::NoContextMenu);
    _view->setPage(new SignInPage(profile(), _decision.get(), _view));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
}

// Members are destroyed before QWidget deletes its children. Left to that order, the view and its
// page would outlive _decision and hold a dangling pointer.
OauthForm::~OauthForm() {
    // The page goes before the decision it asks.
    delete _view;
}

void OauthForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    MenuRegistry::instance().reset({MenuKind::auth});
    // A widget can be shown many times. The menu is reset at each show, but loading again would
    // throw away a sign-in already under way.
    if (_loaded) return;
    _loaded = true;
    _view->load(QUrl(Signer::instance().oauth.urlAuthorizeLogon()));
}

}  // namespace velmora::standalone
