// Designer page.
#include "v3/designer_pages/designer_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "helpers/bloc/state_applier.h"
#include "helpers/widgets/bloc_provider.h"
#include "helpers/widgets/my_screen_media.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/logic/signing_conf_visible.h"
#include "v3/signing_pages/signing_loading.h"

namespace velmora::process {

// Wraps the content, with the start-up overlay in it, in a provider and puts off making the
// controller until the page is visible and wider than extra small. Show and resize events both
// lead to refreshLayout(), which on its first pass with room attaches a StateApplier to the
// controller. State changes and later resizes then meet in applyState(), which sizes the shared
// layout model and shows or hides the overlay.
DesignerPage::DesignerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesignerPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    _content = new QWidget;
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _overlay = new SigningInitLoading;
    contentLayout->addWidget(_overlay);
    _overlay->hide();
    _provider = new BlocProviderBase(
        nullptr, [] { return SignerBloc::create(); }, _content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_provider);
}

DesignerPage::~DesignerPage() {
    if (auto controller = bloc()) controller->close();
}

std::shared_ptr<SignerBloc> DesignerPage::bloc() const {
    // Checked first so that a mere query, or the destructor, does not make a controller.
    if (!_provider->created()) return nullptr;
    return std::static_pointer_cast<SignerBloc>(_provider->bloc());
}

void DesignerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLayout();
}

void DesignerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshLayout();
}

void DesignerPage::refreshLayout() {
    // Resizes before the first show are ignored; showEvent() catches up with the size reached by
    // then.
    if (!isVisible()) return;
    const bool extraSmall = MyScreenMedia::getTypeFromWidth(width()) == MyScreenMediaType::xs;
    // An extra-small window shows an empty page and makes no controller.
    _content->setVisible(!extraSmall);
    if (extraSmall) return;
    // The flag is never cleared, so only one applier is attached, even when the window shrinks to
    // extra small and grows again.
    if (!_applying) {
        _applying = true;
        new StateApplier(
            _provider->bloc().get(), [this] { applyState(); }, this);
    }
    applyState();
}

void DesignerPage::applyState() {
    SigningConfVisible& layout = SigningConfVisible::instance();
    // Takes the height before the width, and runs before the pending flag is read.
    layout.init(height(), width());
    _overlay->setVisible(layout.processPending);
    if (layout.processPending) {
        if (auto controller = bloc()) _overlay->applyState(*controller->state());
    }
}

CustomPageRoute DesignerPage::route() {
    return {[] { return new DesignerPage; }, QStringLiteral("DesignerPage")};
}

}  // namespace velmora::process
