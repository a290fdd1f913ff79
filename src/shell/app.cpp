// The standalone root shell.
#include "shell/app.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "core/app/globals.h"
#include "core/app/logout_service.h"
#include "core/bloc/launch.h"
#include "core/brand/brand_image.h"
#include "core/platform/finder_channel.h"
#include "model/signer/standalone/signer.h"
#include "shell/leave_dialog.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "standalone_screens/dashboard/dash_page.h"
#include "standalone_screens/login/auth_page.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/tour/omni_tour.h"

namespace velmora::standalone {
namespace {

// Ties the login controller's states to what the window shows and to whether it may close. App
// wraps the view in a provider and posts the first event; from then on each state change reaches
// onAuthState(), which switches the page and updates the leave dialog. A close goes round the same
// loop: mayClose() refuses it and posts an event, and a later state with the closing status lets
// it through. A session timeout takes the path of any logout notification.
const Logger& appLogger() {
    static const Logger logger(loggerName15(QStringLiteral("APP")));
    return logger;
}

// Stays in view until a state brings another page; the initial state does not replace it.
QWidget* homePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HomePage"));
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new MyImage(BrandImage::instance().pngLogo350, 350), 0, Qt::AlignCenter);
    return page;
}

// A synthetic press and release at the window's origin; it counts as activity like a real press.
void simulateClick(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    // A widget has no window handle until its native window exists; no click is sent then.
    if (!window) return;
    const QPointF origin(0, 0);
    const QPointF global = window->mapToGlobal(QPoint(0, 0));
    QMouseEvent press(QEvent::MouseButtonPress, origin, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, origin, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

QCoro::Task<> askOpenAs() {
    try {
        auto call = FinderChannel::instance().invokeMethod(QStringLiteral("openAs"), QVariant());
        const QVariant answer = co_await std::move(call);
        const QString path = answer.toString();
        // An invalid or empty answer leaves openAsPath as it was.
        if (answer.isValid() && !path.isEmpty()) openAsPath = path;
    } catch (const std::exception& e) {
        appLogger().severe(QStringLiteral("OPEN.AS.WINDOWS.ERROR: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

AppView::AppView(std::shared_ptr<AuthBloc> bloc, QWidget* parent) : QWidget(parent), _bloc(std::move(bloc)) {
    connect(&LogoutService::instance(), &LogoutService::notified, this, &AppView::onLogoutNotification);
    _sessionTimeout = new SessionTimeoutManager(sessionConfig(), 1000, this);
    // The timeout only raises the shared notification, which the connection above brings back to
    // onLogoutNotification().
    connect(_sessionTimeout, &SessionTimeoutManager::timedOut, this,
            [](SessionTimeoutState) { LogoutService::instance().notifyListeners(); });
    _sessionTimeout->watchApplication();

    _navigator = new PageNavigator(homePage());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);
    _leave = new LeaveDialog(_bloc, this);
    // Connected after the navigator and the dialog are made, because onAuthState() uses both
    // pointers.
    connect(_bloc.get(), &BlocBase::stateChanged, this, &AppView::onAuthState);
}

AppView::~AppView() {
    if (_windowClose) _windowClose->remove(this);
}

void AppView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Joined on the first show, not in the constructor: App makes this view without a parent, so
    // window() would still be the view itself. Later shows keep the first registration.
    if (_windowClose) return;
    _windowClose = &WindowClose::of(window());
    _windowClose->add(this, WindowClose::Turn::question);
}

bool AppView::mayClose() {
    // Once the question is answered, holdsClose() is no longer looked at; documents still waiting
    // would otherwise hold the same close again.
    if (_closeAnswered || !AuthBloc::holdsClose()) {
        // The window goes: a check at confirmation under way (no code asked for yet) is given up, so that
        // the program ends now rather than when the check would have.
        MultidocService::instance().stopCheck();
        return true;
    }
    // The question is only started here. Its answer comes later as a state, so this close is
    // refused now and onAuthState() takes it up again.
    _bloc->add<OnCloseAskedEvent>();
    return false;
}

void AppView::onAuthState() {
    const auto& state = _bloc->state();
    route(state->type);
    _leave->applyState(*state);
    if (state->leaveStatus == LeaveStatus::closing && _windowClose) {
        // Answered: the close goes on.
        _closeAnswered = true;
        // The flag is set before this call, since mayClose() reads it.
        _windowClose->closeAgain();
    }
}

void AppView::route(AuthStateType type) {
    switch (type) {
        case AuthStateType::initial:
            // A dialog or language state: the login menu is rebuilt (in the new language); the page stays.
            MenuRegistry::instance().reset({MenuKind::auth});
            return;
        case AuthStateType::success:
            // Only the exact value "hidden" leads to the workspace page; any other, an empty one
            // included, opens the dashboard.
            _navigator->pushAndRemoveAll(Signer::instance().settings().dashKey == QLatin1String("hidden")
                                             ? OmniPage::route()
                                             : DashPage::route());
            return;
        case AuthStateType::edit:
        case AuthStateType::inProgress:
        case AuthStateType::entraID:
        case AuthStateType::failure:
            _navigator->pushAndRemoveAll(AuthPage::route());
            return;
    }
}

// Runs for a session timeout and for any other notification of LogoutService. Without a login
// controller above this view no event is posted, but the tour is still hidden.
void AppView::onLogoutNotification() {
    VLOG_FINE(appLogger(), QStringLiteral("logout notification..."));
    simulateClick(this);
    // Nobody may be there to answer a question: the controller saves what waits without asking.
    if (auto bloc = lookupBloc<AuthBloc>(this)) bloc->add<OnSessionTimeoutEvent>();
    // The workspace tour, when shown, goes with the workspace.
    OmniTour::hideTour();
}

App::App(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc ? std::move(bloc) : std::make_shared<AuthBloc>()) {
    setObjectName(QStringLiteral("App"));
    // Not waited for: the path may arrive after the constructor has returned.
    initOpenAs();
    _view = new AppView(_bloc);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The provider stands above the view so that lookups from the view and its pages can find the
    // controller.
    layout->addWidget(new BlocProviderBase(_bloc, {}, _view));
    // Posted last, when the view already listens for the states that follow.
    _bloc->add<OnInitializedEvent>();
}

void App::initOpenAs() {
    launch(askOpenAs(), appLogger(), QStringLiteral("openAs"));
}

}  // namespace velmora::standalone
