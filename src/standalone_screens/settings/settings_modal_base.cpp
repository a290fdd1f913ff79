// The settings dialog shared by the login page and the workspace.
#include "standalone_screens/settings/settings_modal_base.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "standalone_screens/settings/settings_page.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_screen_media.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

// Runs a settings dialog whose owner decides when it is visible. The owner calls showFor() with
// each state; the first shown one builds the header, page and card in open(), later ones leave
// them as they are, and a state that is not shown discards them in close(). The card pointer
// doubles as the open flag. place() computes the card's position on opening and on each resize,
// over the veil that paintEvent() draws.
const Logger& logger() {
    static const Logger l(QStringLiteral("SettingsModal  "));
    return l;
}

}  // namespace

SettingsModalBase::SettingsModalBase(Look look, QWidget* parent) : QWidget(parent), _look(std::move(look)) {
    setObjectName(_look.name);
    // An explicit hide keeps the dialog from appearing together with its parent; open() shows it.
    hide();
    // This name has to match the one that open() gives the close button.
    ModalKeys::attach(this, {_look.name + QStringLiteral("Close")});
}

// Defined here because converting the QPointer needs the complete SettingsPage type, which the
// header only declares.
SettingsPage* SettingsModalBase::page() const {
    return _page;
}

void SettingsModalBase::showFor(bool shown, const QString& stateName) {
    if (!shown) {
        close();
        return;
    }
    VLOG_FINE(logger(), QStringLiteral("SETTINGS.MODAL  ") + stateName);
    // An open dialog is not rebuilt, so its page keeps the selected tab and scroll position.
    if (!_card) open();
}

void SettingsModalBase::open() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // An unset option leaves the layout's default spacing in force, which is not the same as a
    // spacing of 0.
    if (_look.columnSpacing) column->setSpacing(*_look.columnSpacing);
    auto* header = new QHBoxLayout;
    if (_look.headerMargins) header->setContentsMargins(*_look.headerMargins);
    header->addWidget(
        MyText::titleMedium(LocaleService::translate(QStringLiteral("modal.settings.title")), _look.title),
        1);
    auto* closeButton =
        new MyButton({.buttonType = MyButtonType::text,
                      .onPressed = [this] { closePressed(); },
                      .child = new MyIcon(BrandImage::instance().iconClose, _look.closeIconSize,
                                          QColor::fromRgba(palette::kBlue))});
    closeButton->setObjectName(_look.name + QStringLiteral("Close"));
    closeButton->setAccessibleName(QStringLiteral("close"));
    header->addWidget(closeButton);
    column->addLayout(header);
    _page = new SettingsPage;
    // Both branches put the page in a scroll area with stretch 1, so a long page scrolls and the
    // header keeps its height.
    if (_look.bodyMargins) {
        auto* body = new QHBoxLayout;
        body->setContentsMargins(*_look.bodyMargins);
        body->addWidget(SettingsPage::inScrollArea(_page));
        column->addLayout(body, 1);
    } else {
        column->addWidget(SettingsPage::inScrollArea(_page), 1);
    }
    _card = new MyCard({.child = content,
                        .padding = _look.padding,
                        .color = QColor(Qt::white),
                        .borderRadiusAll = _look.borderRadius,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(_look.name + QStringLiteral("Card"));
    place();
    _card->show();
    show();
    raise();
}

void SettingsModalBase::close() {
    // Deletion waits for the event loop, so a button in the card is not destroyed while its own
    // press is still being handled. The pointers are cleared at once, so isShowing() is false
    // immediately and a new opening builds a new card.
    if (_card) _card->deleteLater();
    _card = nullptr;
    _page = nullptr;
    hide();
}

void SettingsModalBase::place() {
    if (!_card) return;
    const QRect area = rect();
    if (_look.centredOnNarrow && MyScreenMedia::getTypeFromWidth(area.width()) == MyScreenMediaType::xs) {
        const int width = std::min(520, area.width());
        // The area's height is applied last and wins over the minimum of 360. With a size hint 300
        // high, an area of 400 by 700 gives a card of 400 by 360 at (0, 170); an area only 320
        // high gives a height of 320.
        const int height = std::min(area.height(), std::max(_card->sizeHint().height(), 360));
        _card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    } else {
        // The margins are fixed and the card takes what remains: in an area of 1280 by 800 it is
        // 860 by 480 at (210, 120).
        _card->setGeometry(area.adjusted(210, 120, -210, -200));
    }
}

void SettingsModalBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SettingsModalBase::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

}  // namespace velmora::standalone
