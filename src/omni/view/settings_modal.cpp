// The workspace's settings dialog.
#include "omni/view/settings_modal.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brand/config/brand_image.h"
#include "events/dash_events.h"
#include "helpers/services/documents/workspace_seams.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/modal_keys.h"
#include "helpers/widgets/my_button.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_icon.h"
#include "helpers/widgets/my_text.h"
#include "omni/bloc/signing_state.h"
#include "sett/view/settings_page.h"

namespace velmora::standalone::omni {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("SettingsModal  "));
    return l;
}

const QColor kBlue = QColor::fromRgba(0xFF235789);

}  // namespace

SettingsModal::SettingsModal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OmniSettingsModal"));
    hide();
    // The name has to match the one open() gives the close button, which does not exist yet at
    // this point.
    ModalKeys::attach(this, {QStringLiteral("OmniSettingsModalClose")});
}

SettingsPage* SettingsModal::page() const {
    return _page;
}

// Can be called for each new state: a repeated `show` leaves an open card alone, and any other
// status closes, which changes nothing when no card is there.
void SettingsModal::applyState(const SigningState& state) {
    if (state.settingsModalStatus != SettingsModalStatus::show) {
        close();
        return;
    }
    VLOG_FINE(logger(), QStringLiteral("SETTINGS.MODAL  ") + state.name());
    if (!_card) open();
}

void SettingsModal::open() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 0, 0, 0);
    header->addWidget(MyText::titleMedium(LocaleService::translate(QStringLiteral("modal.settings.title")),
                                          {.color = kBlue, .fontSize = 18, .maxLines = 1}),
                      1);
    // A click only sends the closing event. The card goes away when a state without `show` reaches
    // applyState(), so the dialog follows the state and does not close itself.
    auto* closeButton = new MyButton(
        {.buttonType = MyButtonType::text,
         .onPressed = [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnOmniSettingsClosingEvent>()); },
         .child = new MyIcon(BrandImage::instance().iconClose, 26, kBlue)});
    closeButton->setObjectName(QStringLiteral("OmniSettingsModalClose"));
    closeButton->setAccessibleName(QStringLiteral("close"));
    header->addWidget(closeButton);
    column->addLayout(header);
    _page = new SettingsPage;
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->addWidget(SettingsPage::inScrollArea(_page));
    column->addLayout(body, 1);
    _card = new MyCard({.child = content,
                        .padding = QMarginsF(0, 8, 0, 8),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 10,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(QStringLiteral("OmniSettingsModalCard"));
    // Placed before it is shown, so that the card first appears with its final geometry; later
    // changes of size come through resizeEvent().
    place();
    _card->show();
    show();
    // Puts the veil and its card above the sibling widgets.
    raise();
}

void SettingsModal::close() {
    // Deletion waits for the event loop, because a close may come while the card's own close
    // button is still handling its click.
    if (_card) _card->deleteLater();
    // QPointer would clear itself only once the card is really deleted. Clearing it now makes
    // isShowing() false at once and lets the next `show` build a new card.
    _card = nullptr;
    _page = nullptr;
    hide();
}

void SettingsModal::place() {
    // Fixed margins: in a 1400 by 900 dialog the card sits at (210, 120) and measures 980 by 580.
    // Without a card there is nothing to place, which happens when the hidden dialog is resized.
    if (_card) _card->setGeometry(rect().adjusted(210, 120, -210, -200));
}

void SettingsModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SettingsModal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor veil = QColor::fromRgba(0xFF313A46);
    // The colour starts opaque; at 0.4 the widgets underneath stay visible. The card is a child,
    // so it is painted over the veil and not dimmed.
    veil.setAlphaF(0.4);
    painter.fillRect(rect(), veil);
}

void SettingsModal::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora::standalone::omni
