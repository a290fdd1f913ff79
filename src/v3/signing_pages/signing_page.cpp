// Signing page.
#include "v3/signing_pages/signing_page.h"

#include <QTimer>
#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/bloc/state_applier.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/bloc_provider.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_image.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/logic/signing_conf_visible.h"
#include "v3/signing_pages/signing_body_error.h"
#include "v3/signing_pages/signing_complete.h"
#include "v3/signing_pages/signing_loading.h"

namespace velmora::process {

// Keeps the layers of the signing page in step with the controller's state and the window size.
// The constructor makes the controller and the layers; the state callback, each resize and the
// first show lead to rebuild, which recomputes the layout model, hands the state to the layers and
// ends in place, where geometry, visibility and stacking are set. The layout model is a shared
// singleton, so place relies on the init that rebuild has just run.
SigningPage::SigningPage(QWidget* parent) : QWidget(parent), _bloc(SignerBloc::create()) {
    setObjectName(QStringLiteral("SigningPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    // The layers lie in one surface under the provider, drawn in the order they are made.
    _layers = new QWidget;
    // Until the header with the language choice is built, the brand's logo stands in its place.
    _brandBar = new MyContainer({.child = new MyImage(BrandImage::instance().logoTrelby, 120, 24),
                                 .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                 .padding = QMarginsF(24, 0, 24, 0),
                                 .color = QColor(Qt::white),
                                 .borderRadiusAll = 0});
    _brandBar->setParent(_layers);
    _bodyOverlay = new SigningLoadingCenter(_layers);
    _startOverlay = new SigningInitLoading(_layers);
    _errorBody = new SigningBodyError(_layers);
    _errorBody->hide();
    _complete = new SigningComplete(_layers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BlocProviderBase(_bloc, {}, _layers));
    // Comes last, because its callback runs rebuild, which uses the layer pointers set above.
    new StateApplier(
        _bloc.get(), [this] { rebuild(); }, this);
}

SigningPage::~SigningPage() {
    // Closed explicitly, since bloc() hands out shared ownership and the controller may outlive
    // the page.
    _bloc->close();
}

void SigningPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page can be shown more than once; the flag keeps the case loading from being started
    // again.
    if (_loadingStarted) return;
    _loadingStarted = true;
    rebuild();
    // Once, after the first layout has run.
    QTimer::singleShot(0, this, [bloc = std::weak_ptr<SignerBloc>(_bloc)] {
        if (auto controller = bloc.lock()) controller->add<OnInitProcessEvent>();
    });
}

// No layout manager arranges the layers, so a new size reaches them only through rebuild.
void SigningPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void SigningPage::rebuild() {
    static const Logger logger(QStringLiteral("SigningPage"));
    const SignerState& state = *_bloc->state();
    SigningConfVisible& layout = SigningConfVisible::instance();
    // The height goes before the width.
    layout.init(height(), width());
    VLOG_FINE(logger, QStringLiteral("PAG.JUMP.....................") +
                          (layout.processPending ? QStringLiteral("true") : QStringLiteral("false")) +
                          QStringLiteral("  |  ") + valueName(state.processStatus) + QStringLiteral(" | ") +
                          valueName(state.pageStatus) + QStringLiteral(" | ") + valueName(state.pageWaiting));
    // Worked out anew for each state, so a later state without failure brings the normal layers
    // back.
    _failed = state.processStatus == ProcessStateType::failure || state.pageStatus == PageStateType::failure;
    if (_failed) {
        _errorBody->refresh();
    } else {
        _bodyOverlay->apply(state);
        if (layout.processPending) _startOverlay->apply(state);
    }
    // Must come before place, which asks the dialog whether it is open.
    _complete->apply(state);
    place();
}

void SigningPage::place() {
    const SigningConfVisible& layout = SigningConfVisible::instance();
    const QRect window = rect();
    // The four values are distances from the window's edges: 200, 60, 100 and 40 in a window of
    // 1000 by 800 give a rectangle at (200, 60) of 700 by 700.
    const auto inset = [&](double left, double top, double right, double bottom) {
        return window.adjusted(qRound(left), qRound(top), -qRound(right), -qRound(bottom));
    };
    // A failed process or page leaves only the error body on screen, in the body rectangle.
    _errorBody->setVisible(_failed);
    _brandBar->setVisible(!_failed && layout.headerVisible);
    _bodyOverlay->setVisible(!_failed);
    _startOverlay->setVisible(!_failed && layout.processPending);
    if (_failed) {
        _complete->hide();
        _errorBody->setGeometry(inset(layout.bodyLeft, layout.bodyTop, layout.bodyRight, layout.bodyBottom));
        _errorBody->raise();
        return;
    }
    _brandBar->setGeometry(0, 0, window.width(), qRound(layout.headerHeight));
    _bodyOverlay->setGeometry(inset(layout.pageLeft, layout.pageTop, layout.pageRight, layout.pageBottom));
    _startOverlay->setGeometry(window);
    _startOverlay->raise();
    // The completion dialog covers the whole window while a completion is open.
    _complete->setVisible(layout.completeVisible && _complete->isOpen());
    _complete->setGeometry(window);
    // Raised after the start-up overlay, so the dialog lies on top when both are visible.
    _complete->raise();
}

CustomPageRoute SigningPage::route() {
    return {[] { return new SigningPage; }, QStringLiteral("SigningPage")};
}

}  // namespace velmora::process
