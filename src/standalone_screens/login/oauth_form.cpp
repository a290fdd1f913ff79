// The organisation sign-in page.
#include "standalone_screens/login/oauth_form.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/login/entra_navigation_decision.h"
#include "standalone/menus/menu_registry.h"
#include "standalone_screens/login/sign_in_browser.h"

namespace velmora::standalone {

namespace {

// Hosts the organisation sign-in in a browser view that comes from a separately loaded module. The
// constructor creates the navigation decision first and gives the view a callback into it; the
// first show then loads the authorisation address. When the decision calls back, an event goes to
// the login controller. Without the module a label takes the view's place and nothing is loaded.
// The view's callback holds a raw pointer to the decision, so the view must be destroyed first.
const Logger& logger() {
    static const Logger l(QStringLiteral("OauthForm      "));
    return l;
}

}  // namespace

QObject* OauthForm::profile() {
    SignInBrowser* browser = SignInBrowser::module();
    if (!browser) return nullptr;
    return browser->profile(webViewEnvironment ? webViewEnvironment->userDataFolder : QString());
}

OauthForm::OauthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("OauthForm"));
    VLOG_FINE(logger(), QStringLiteral("OAUTH.FORM.REBUILD |"));
    // The weak pointer keeps the decision from holding the controller alive; a callback after the
    // controller's end does nothing.
    std::weak_ptr<AuthBloc> weak = _bloc;
    _decision = std::make_unique<EntraNavigationDecision>(Signer::instance().oauth, [weak] {
        if (auto bloc = weak.lock()) bloc->add<OnTokenEntraIDEvent>();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SignInBrowser* browser = SignInBrowser::module();
    if (!browser) {
        auto* missing = new QLabel(LocaleService::translate(QStringLiteral("oauth.unavailable")), this);
        missing->setAlignment(Qt::AlignCenter);
        layout->addWidget(missing);
        return;
    }
    EntraNavigationDecision* decision = _decision.get();
    _view = browser->createView(
        profile(),
        [decision](const QUrl& url, bool isMainFrame) { return decision->accept(url, isMainFrame); }, this);
    _view->setObjectName(QStringLiteral("OauthBrowser"));
    layout->addWidget(_view);
}

// Members are destroyed before QWidget deletes its children, so a view left to its parent would
// outlive _decision.
OauthForm::~OauthForm() {
    // The page goes before the decision it asks.
    delete _view;
}

void OauthForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    MenuRegistry::instance().reset({MenuKind::auth});
    // Loading waits for the first show and happens once, so showing the page again does not
    // restart a sign-in in progress.
    if (_loaded || !_view) return;
    _loaded = true;
    SignInBrowser::module()->load(_view, QUrl(Signer::instance().oauth.urlAuthorizeLogon()));
}

}  // namespace velmora::standalone
