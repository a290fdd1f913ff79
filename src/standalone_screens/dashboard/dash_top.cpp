// The dashboard's header.
#include "standalone_screens/dashboard/dash_top.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "model/signer/standalone/signer.h"
#include "standalone/dashboard/dash_bloc.h"
#include "standalone/menus/dash_menu.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_dashed_divider.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

namespace {

// Builds the dashboard's header row and links it to the bloc and to the popups. The key link's
// click runs toggleKey, which adds a DashChangeEvent to the bloc; the StateApplier then runs
// applyState, which copies the signer's dashKey setting into the link. The four popup buttons go
// through menuButton, which hands the popup a content builder and stores the popup's close
// function in a DashTop member. The three menu builders pass that member on to dashMenu, while the
// notifications panel is built from fixed texts and needs no bloc.
constexpr QRgb kHeaderIcon = 0xFF6E6F71;
// Material "help_outline", "notifications_none", "language".
constexpr char32_t kHelpGlyph = 0xe8fd;
constexpr char32_t kNotificationsGlyph = 0xe7f5;
constexpr char32_t kLanguageGlyph = 0xe894;

IconGlyph material(char32_t codePoint) {
    return IconGlyph{IconGlyph::Font::materialIcons, codePoint};
}

// A text that runs an action on a click.
class LinkText : public MyText {
public:
    // Starts with an empty text; the owner sets it later through setContent, as
    // DashTop::applyState does for the key link.
    LinkText(std::function<void()> onTap)
        : MyText(QString(), MyTextType::labelLarge, {.color = QColor::fromRgba(palette::kGreen)}),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // font() gives a copy, so the underline has no effect until the changed font is set back.
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }

protected:
    // Acts on release rather than press, and only while the pointer is still inside the label, so
    // dragging off before letting go cancels the click. An empty action is ignored.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The box is returned without a parent; adding it to the panel's layout gives it one. The detail
// may wrap, because the panel has a fixed width and a long line would not fit.
QWidget* notificationItem(const QString& title, const QString& detail) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(new MyText(title, MyTextType::labelLarge));
    layout->addWidget(new MyText(detail, MyTextType::bodySmall, {.muted = true, .softWrap = true}));
    return box;
}

// QColor::name() yields #rrggbb without alpha, so qRgb(0, 103, 132) becomes #006784 and 0xFFDC3545
// becomes #dc3545. The button is returned without a parent and gets one from the layout it is
// added to.
QPushButton* textButton(const QString& name, const QString& text, QRgb color) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }")
                              .arg(QColor::fromRgba(color).name()));
    return button;
}

}  // namespace

DashTop::DashTop(std::shared_ptr<DashBloc> bloc, bool small, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)), _menus(DashMenus::instance()) {
    // The style sheet below selects by this name, which keeps the white background off the child
    // widgets. Changing one means changing the other.
    setObjectName(QStringLiteral("DashTop"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DashTop { background: white; }"));
    // The small layout adds a top margin of 40 to the height, so the row itself keeps the same
    // room in both cases: 90 - 40 = 50.
    setFixedHeight(small ? 90 : 50);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, small ? 40 : 0, 16, 0);
    layout->setSpacing(12);

    // The builder reads _dashboard and _closeDashboard through this when it runs, not when it is
    // created, because _dashboard is not assigned until menuButton returns.
    _dashboard = menuButton(
        new MyIcon(BrandImage::instance().iconDashboard, 30, QColor::fromRgba(palette::kGreen)),
        QStringLiteral("DashMenu"),
        [this] { return dashMenu(_dashboard, _menus.layouts, _closeDashboard, 230); }, &_closeDashboard);
    layout->addWidget(_dashboard);
    _keyLink = new LinkText([this] { toggleKey(); });
    _keyLink->setObjectName(QStringLiteral("DashKeyLink"));
    layout->addWidget(_keyLink);
    layout->addStretch();

    auto* help = new MyIcon(material(kHelpGlyph), 26, QColor::fromRgba(kHeaderIcon));
    help->setObjectName(QStringLiteral("DashHelp"));
    layout->addWidget(help);
    // The shift is the panel's width less the icon's size, 250 - 26 = 224, taken to the left,
    // which lines up the right edges of panel and icon. Change it together with the panel's fixed
    // width.
    _notifications = menuButton(
        new MyIcon(material(kNotificationsGlyph), 26, QColor::fromRgba(kHeaderIcon)),
        QStringLiteral("DashNotifications"), [] { return notificationsPanel(); }, &_closeNotifications, -224);
    layout->addWidget(_notifications);
    const BrandImage& images = BrandImage::instance();
    // The two branches have different pointer types, so one is cast to the common base for the
    // conditional to compile.
    QWidget* globe =
        small ? static_cast<QWidget*>(new MyIcon(material(kLanguageGlyph), 26, QColor::fromRgba(kHeaderIcon)))
              : new MyImage(images.pngGlobe, 26, 26);
    // Same sum as for the notifications: the 130 given to dashMenu less the 26 of the icon is 104.
    _languages = menuButton(
        globe, QStringLiteral("DashLanguages"),
        [this] { return dashMenu(_languages, _menus.languages, _closeLanguages, 130); }, &_closeLanguages,
        -104);
    layout->addWidget(_languages);
    QWidget* gear =
        small ? static_cast<QWidget*>(new MyIcon(images.iconSettings, 26, QColor::fromRgba(kHeaderIcon)))
              : new MyImage(images.pngSettings, 26, 26);
    // Here 150 - 26 = 124; the number given to dashMenu and the shift have to change together.
    _settings = menuButton(
        gear, QStringLiteral("DashSettings"),
        [this] { return dashMenu(_settings, _menus.settings, _closeSettings, 150); }, &_closeSettings, -124);
    layout->addWidget(_settings);

    // Created after the widgets, because applyState writes to _keyLink. The direct call that
    // follows gives the link its first text without waiting for a bloc change.
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    applyState();
}

// The content function is moved into the popup's builder, which ignores the widget it is passed.
// The popup delivers its close function through closeHandle, possibly after this method has
// returned, so close has to point to storage that lasts, such as a DashTop member, and not to a
// local variable.
CustomPopupMenu* DashTop::menuButton(QWidget* icon, const QString& name, std::function<QWidget*()> content,
                                     std::function<void()>* close, double leftShift) {
    auto* button = new CustomPopupMenu(
        {.child = icon,
         .menuBuilder = [content = std::move(content)](QWidget*) { return content(); },
         .horizontalOffset = leftShift,
         .closeHandle = [close](std::function<void()> closeMenu) { *close = std::move(closeMenu); }});
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The text comes from the signer's settings and not from the bloc's state, so the setting has to
// be updated before the state change that triggers this.
void DashTop::applyState() {
    _keyLink->setContent(Signer::instance().settings().dashKey);
}

// Any value other than "extended", an empty one included, switches to "extended"; "extended"
// switches to "hidden". The link is not touched here and follows through applyState.
void DashTop::toggleKey() {
    const bool extended = Signer::instance().settings().dashKey == QLatin1String("extended");
    _bloc->add<DashChangeEvent>(extended ? QStringLiteral("hidden") : QStringLiteral("extended"));
}

// Returns a new panel without a parent on each call, so the caller takes ownership. It is static
// and uses no header state.
QWidget* DashTop::notificationsPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("DashNotificationsPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names the panel itself, so the rounded white background is not inherited by the
    // texts and buttons in it.
    panel->setStyleSheet(
        QStringLiteral("#DashNotificationsPanel { background: white; border-radius: 6px; }"));
    panel->setFixedWidth(250);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 6);
    layout->setSpacing(6);
    layout->addWidget(
        new MyText(QStringLiteral("Notification"), MyTextType::titleSmall, {.fontWeight = 600}));
    layout->addWidget(new MyDashedDivider);
    layout->addWidget(notificationItem(QStringLiteral("Your order is received"),
                                       QStringLiteral("Order #1232 is ready to deliver")));
    layout->addWidget(notificationItem(QStringLiteral("Account Security "),
                                       QStringLiteral("Your account password changed 1 hour ago")));
    layout->addWidget(new MyDashedDivider);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        textButton(QStringLiteral("DashViewAll"), QStringLiteral("View All"), qRgb(0, 103, 132)));
    buttons->addWidget(textButton(QStringLiteral("DashClear"), QStringLiteral("Clear"), 0xFFDC3545));
    layout->addLayout(buttons);
    return panel;
}

}  // namespace velmora::standalone
