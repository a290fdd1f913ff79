// Start-up failure page.
#include "process_screens/signing_page/signing_failure_page.h"

#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "core/logging/logger.h"
#include "model/process_case/signing_conf_visible.h"
#include "process/controller/signer_bloc.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "viewkit/widgets/bloc_provider.h"

namespace velmora::process {

QString SigningFailurePage::errorLine() {
    return SigningBodyError::errorLine();
}

SigningFailurePage::SigningFailurePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningFailurePage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    // The body has to exist before applyState(), which uses it at once and again through place().
    // This first call fills the page before any controller has been found.
    _body = new SigningBodyError(this);
    applyState();
}

void SigningFailurePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event every time it is shown; the flag keeps a second StateApplier from
    // being added.
    if (_watching) return;
    // The controller is provided above the page: found once the page is in place.
    if (auto bloc = lookupBloc<SignerBloc>(this)) {
        // Set only after the lookup succeeds, so a page shown without a controller tries again at
        // its next show event.
        _watching = true;
        new StateApplier(
            bloc.get(), [this] { applyState(); }, this);
    }
}

void SigningFailurePage::applyState() {
    static const Logger logger(QStringLiteral("SignFailurePage"));
    VLOG_FINE(logger, QStringLiteral("FINE dei GIOCHI....."));
    _body->applyState();
    place();
}

void SigningFailurePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SigningFailurePage::place() {
    // Distances from the window's edges as the layout model last computed them (0 at start-up).
    const SigningConfVisible& layout = SigningConfVisible::instance();
    // With a width of 1000, a left distance of 100 and a right one of 50, the body starts at 100
    // and is 850 wide. The distances are read again on each state and each resize.
    const QRect area = rect().adjusted(qRound(layout.bodyLeft), qRound(layout.rightTop),
                                       -qRound(layout.bodyRight), -qRound(layout.bodyBottom));
    _body->setGeometry(area);
}

CustomPageRoute SigningFailurePage::route() {
    return {[] { return new SigningFailurePage; }, QStringLiteral("SigningFailurePage")};
}

}  // namespace velmora::process
