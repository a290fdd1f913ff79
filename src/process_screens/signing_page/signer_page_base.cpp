// The process pages with a signing controller of their own.
#include "process_screens/signing_page/signer_page_base.h"

#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "process/controller/signer_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_screen_media.h"

namespace velmora::process {

SignerPageBase::SignerPageBase(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // The window colour set below is painted only because the widget fills its own background; an
    // ordinary child widget would show its parent's.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
}

// Must run before the page is shown or destroyed: `refreshLayout()` and `bloc()`, which the
// destructor calls, use `_provider` without a null check.
void SignerPageBase::provide(QWidget* content) {
    _content = content;
    _provider = new BlocProviderBase(
        nullptr, [] { return SignerBloc::create(); }, _content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_provider);
}

SignerPageBase::~SignerPageBase() {
    // The provider is a child widget, deleted only after this body has run, so `bloc()` can still
    // reach it.
    if (auto controller = bloc()) controller->close();
}

std::shared_ptr<SignerBloc> SignerPageBase::bloc() const {
    if (!_provider->created()) return nullptr;
    return std::static_pointer_cast<SignerBloc>(_provider->bloc());
}

void SignerPageBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLayout();
}

void SignerPageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshLayout();
}

void SignerPageBase::refreshLayout() {
    // A resize before the page is visible is ignored; `showEvent()` catches up with the width of
    // that moment.
    if (!isVisible()) return;
    const bool extraSmall = MyScreenMedia::getTypeFromWidth(width()) == MyScreenMediaType::xs;
    // An extra-small window shows an empty page and makes no controller.
    _content->setVisible(!extraSmall);
    if (extraSmall) return;
    // `_applying` stays true once set, so later shows and resizes add no second applier.
    if (!_applying) {
        _applying = true;
        new StateApplier(
            _provider->bloc().get(), [this] { applyState(); }, this);
    }
    // Called directly too, because a mere show or resize brings no new controller state.
    applyState();
}

}  // namespace velmora::process
