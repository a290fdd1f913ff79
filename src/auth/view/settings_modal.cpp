// Login settings dialog.
#include "auth/view/settings_modal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "auth/bloc/auth_bloc.h"
#include "brand/config/brand_image.h"
#include "helpers/bloc/state_applier.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/modal_keys.h"
#include "helpers/widgets/my_button.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_icon.h"
#include "helpers/widgets/my_screen_media.h"
#include "helpers/widgets/my_text.h"
#include "sett/view/settings_page.h"

namespace velmora::standalone {

namespace {

// Lays the settings card over the login page, driven by the bloc's state. The applier calls
// applyState(), which opens the card for the show status and closes it for any other. The close
// button does not close anything itself: it sends an event, and the dialog goes when the state
// changes. _card doubles as the open flag for applyState() and place().
const Logger& logger() {
    static const Logger l(QStringLiteral("SettingsModal  "));
    return l;
}

}  // namespace

SettingsModal::SettingsModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("SettingsModal"));
    hide();
    // This name must match the object name open() gives the close button, which does not exist yet
    // at this point.
    ModalKeys::attach(this, {QStringLiteral("SettingsModalClose")});
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    // Brings the dialog in line with the state the bloc already holds.
    _applier->applyNow();
}

SettingsPage* SettingsModal::page() const {
    return _page;
}

void SettingsModal::applyState() {
    const auto state = _bloc->state();
    if (state->settingsModalStatus != SettingsModalStatus::show) {
        close();
        return;
    }
    VLOG_FINE(logger(), QStringLiteral("SETTINGS.MODAL  ") + state->name());
    // A further state that still says show keeps the present card, so the settings page and what
    // it holds are not rebuilt.
    if (!_card) open();
}

void SettingsModal::open() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(MyText::titleMedium(LocaleService::translate(QStringLiteral("modal.settings.title")),
                                          {.maxLines = 1}),
                      1);
    auto* closeButton = new MyButton(
        {.buttonType = MyButtonType::text,
         .onPressed = [this] { _bloc->add<OnSettingsDialogClosingEvent>(); },
         .child = new MyIcon(BrandImage::instance().iconClose, 24, QColor::fromRgba(0xFF235789))});
    closeButton->setObjectName(QStringLiteral("SettingsModalClose"));
    closeButton->setAccessibleName(QStringLiteral("close"));
    header->addWidget(closeButton);
    column->addLayout(header);
    _page = new SettingsPage;
    column->addWidget(SettingsPage::inScrollArea(_page), 1);
    _card = new MyCard({.child = content,
                        .padding = QMarginsF(24, 16, 24, 16),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 8,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(QStringLiteral("SettingsModalCard"));
    // Placed before it is shown, so the card does not appear at a default position first.
    place();
    _card->show();
    show();
    raise();
}

void SettingsModal::close() {
    // Deletion waits for the event loop because closing may be set off from the card's own button.
    // The pointers are cleared at once, so a following open() builds a new card.
    if (_card) _card->deleteLater();
    _card = nullptr;
    _page = nullptr;
    hide();
}

void SettingsModal::place() {
    if (!_card) return;
    const QRect area = rect();
    if (MyScreenMedia::getTypeFromWidth(area.width()) == MyScreenMediaType::xs) {
        // An area of 400 by 700 with a height hint of 300 gives a card 400 wide and 360 high, at x
        // 0 and y 170. The area's height caps the 360 minimum.
        const int width = std::min(520, area.width());
        const int height = std::min(area.height(), std::max(_card->sizeHint().height(), 360));
        _card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    } else {
        // Fixed margins: in an area of 1280 by 800 the card is 860 by 480, with its corner at 210,
        // 120.
        _card->setGeometry(area.adjusted(210, 120, -210, -200));
    }
}

void SettingsModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SettingsModal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor layer = QColor::fromRgba(0xFF313A46);
    // The colour starts opaque; the lowered alpha lets the login page show through the layer.
    layer.setAlphaF(0.4);
    painter.fillRect(rect(), layer);
}

}  // namespace velmora::standalone
