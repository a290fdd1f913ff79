// The process root shell.
#include "shell/app_v3.h"

#include <QVBoxLayout>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/app/logout_service.h"
#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/app_bloc.h"
#include "process/controller/signer_bloc.h"
#include "process_screens/designer_page/designer_page.h"
#include "process_screens/signing_page/signing_failure_page.h"
#include "process_screens/signing_page/signing_page.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/window/page_navigator.h"

namespace velmora::process {
namespace {

// Leads the process interface from its waiting page to the page the start-up ends in. AppV3 sets
// the view inside two nested providers and then posts the initialize event; the view hears of the
// controller's progress through a StateApplier, which calls applyState() to switch pages. Logout
// notifications go the other way, from the shared service into the controller as events.
const Logger& appV3Logger() {
    static const Logger logger(loggerName15(QStringLiteral("APP_V3")));
    return logger;
}

// White, centred: the logo when asked for, the grey indicator in the Wextor environment, otherwise the
// green dual ring.
QWidget* homePage(const EngagedParameters& parameters) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HomePage"));
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    auto* layout = new QVBoxLayout(page);
    QWidget* centre;
    // The order decides when both flags are set: the logo wins over the grey indicator.
    if (parameters.showLogo) {
        centre = new MyImage(BrandImage::instance().pngLogo350, 350);
    } else if (parameters.envWextor) {
        centre = new ActivityIndicator(QColor::fromRgba(palette::kWarmGrey), 50);
    } else {
        QColor green = QColor::fromRgba(BrandColor::instance().primary);
        // Alpha 246 of 255 leaves the ring about 96 percent opaque.
        green.setAlpha(246);
        centre = new DualRingSpinner(green, 70, 7, 1200);
    }
    layout->addWidget(centre, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

AppView::AppView(std::shared_ptr<AppBloc> bloc, QWidget* parent) : QWidget(parent), _bloc(std::move(bloc)) {
    // The view is the connection's context object, so the lambda, which uses its members, is no
    // longer called once the view is destroyed.
    connect(&LogoutService::instance(), &LogoutService::notified, this, [this] {
        VLOG_FINE(appV3Logger(), QStringLiteral("logout notification..."));
        _bloc->add<OnLogoutEvent>();
    });
    // The process interface watches the session like the standalone one, but a timeout ends nothing.
    _sessionTimeout = new SessionTimeoutManager(SessionConfig{900'000, 900'000}, 1000, this);
    _sessionTimeout->watchApplication();
    const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
    // Done before the applier is set up, so that the token already holds the launch parameters
    // when applyState() asks it for the signer's role.
    SignerBean::instance().processToken.setEngaged(parameters);

    // Made before the applier too, since applyState() pushes its pages on it.
    _navigator = new PageNavigator(homePage(parameters));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);
    // The newest state once per event-loop turn.
    new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
}

void AppView::applyState() {
    const AppState& state = *_bloc->state();
    switch (state.status) {
        case AppV3StateType::initialized:
            VLOG_FINE(appV3Logger(), QStringLiteral("ON.INITIALIZE.LOADING.FULL... ") + state.className() +
                                         QStringLiteral(" AppV3StateType.") +
                                         appV3StateTypeName(GlobalSigningState::instance().appStatus) +
                                         QStringLiteral(" ") + appV3StateTypeName(state.status) +
                                         QStringLiteral(" "));
            // The role is read from the token at this moment, not from the state: a signer gets
            // the signing page, everyone else the designer page.
            _navigator->pushAndRemoveAll(SignerBean::instance().processToken.isSigner()
                                             ? SigningPage::route()
                                             : DesignerPage::route());
            return;
        // A failure replaces whatever is shown, be it the waiting page or a page opened by an
        // earlier initialized state.
        case AppV3StateType::failure:
            _navigator->pushAndRemoveAll(SigningFailurePage::route());
            return;
        // Nothing to open yet: the page on view stays, which during start-up is the waiting page.
        case AppV3StateType::none:
        case AppV3StateType::initializing:
            return;
    }
}

AppV3::AppV3(std::shared_ptr<AppBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc ? std::move(bloc) : std::make_shared<AppBloc>()) {
    setObjectName(QStringLiteral("AppV3"));
    _view = new AppView(_bloc);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Above the pages: the start-up controller, and a signing controller made on its first lookup (the
    // failure page's).
    auto* appProvider = new BlocProviderBase(_bloc, {}, _view);
    // The signing provider is the outer one, so a page inside the view finds either controller by
    // looking upwards. It gets no controller, only the function that makes one.
    layout->addWidget(new BlocProviderBase(
        nullptr, [] { return SignerBloc::create(); }, appProvider));
    // Posted after the view is built, so its applier is in place before the start-up begins to
    // change the state.
    _bloc->add<OnInitializeEvent>();
}

}  // namespace velmora::process
