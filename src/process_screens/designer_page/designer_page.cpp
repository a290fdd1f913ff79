// Designer page.
#include "process_screens/designer_page/designer_page.h"

#include <QVBoxLayout>

#include "model/process_case/signing_conf_visible.h"
#include "process/controller/signer_bloc.h"
#include "process_screens/signing_page/signing_loading.h"

namespace velmora::process {

// The overlay starts hidden, so nothing covers the page until applyState() has read the layout
// model.
DesignerPage::DesignerPage(QWidget* parent) : SignerPageBase(QStringLiteral("DesignerPage"), parent) {
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _overlay = new SigningInitLoading;
    contentLayout->addWidget(_overlay);
    _overlay->hide();
    provide(content);
}

void DesignerPage::applyState() {
    SigningConfVisible& layout = SigningConfVisible::instance();
    // Height goes first and width second, the reverse of Qt's usual order. The layout is set
    // before the pending flag is read.
    layout.init(height(), width());
    _overlay->setVisible(layout.processPending);
    if (layout.processPending) {
        // Without a controller the overlay is still shown; it just gets no state to draw.
        if (auto controller = bloc()) _overlay->applyState(*controller->state());
    }
}

CustomPageRoute DesignerPage::route() {
    return {[] { return new DesignerPage; }, QStringLiteral("DesignerPage")};
}

}  // namespace velmora::process
