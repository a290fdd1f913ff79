// Shared view pieces: tooltips, list titles and the menu panel.
#include "standalone_screens/shared_views/widget_vari.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <typeindex>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/utils/clock.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

namespace {

// Builds and paints widgets for side panels, menus and field lists, and carries the user's choice
// back to the owner or to a controller. Titles and menus are assembled from child widgets whose
// click handlers hold copies of the callbacks. A menu entry's route is resolved while its button
// is built, so the context must already sit below its controllers. List rows read the selection
// live from their field handle, and a subclass reacts through the hover hook. When a view is
// rebuilt, scroll positions are captured from the old content, the old content is retired, and the
// positions are restored on the new one.
struct TabTitleLook {
    bool mobile;
    int iconSize;
};

// One builder serves both layouts, with `look` choosing the icon size and how the title uses its
// space. The row is returned without a parent, so the caller places it in a layout or owns it.
QWidget* buildTabTitle(const TabTitleLook& look, const QString& emptyKey, const QString& titleKey,
                       const QString& titleTooltipKey, const QString& actionTooltipKey, int count,
                       const IconGlyph& actionIcon, std::optional<QColor> actionColor,
                       std::function<void()> onAction) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("TabTitle"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Zero is tested here and positive below, which gives three cases: 0 shows the empty text
    // alone, -1 the normal title alone, and 3 the normal title followed by "(3)" and the action
    // button.
    const QString title = LocaleService::translate(count != 0 ? titleKey : emptyKey).toUpper();
    // One line: clipped on wide screens, cut with an ellipsis on narrow ones.
    auto* text = new MyText(title, MyTextType::labelLarge,
                            {.fontWeight = 700,
                             .color = QColor::fromRgba(palette::kWarmGrey),
                             .fontSize = 14,
                             .maxLines = look.mobile ? std::optional<int>(1) : std::nullopt});
    text->setObjectName(QStringLiteral("TabTitleText"));
    text->setAccessibleName(title);
    // The text must be willing to grow, and its stretch factor of 1 below hands it the free width;
    // the wide layout instead keeps the text at its own size and puts a stretch after it.
    if (look.mobile) text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(customTooltip(std::nullopt, look.mobile ? std::nullopt : std::optional<int>(300),
                                    titleTooltipKey, std::nullopt, text),
                      look.mobile ? 1 : 0);
    if (!look.mobile) layout->addStretch(1);

    if (count > 0) {
        auto* number =
            new MyText(QStringLiteral("(%1)").arg(count), MyTextType::labelMedium,
                       {.fontWeight = 700, .color = QColor::fromRgba(palette::kGreen), .fontSize = 12});
        number->setObjectName(QStringLiteral("TabTitleCount"));
        layout->addWidget(number);

        auto* action = new QToolButton;
        action->setObjectName(QStringLiteral("TabTitleAction"));
        action->setAutoRaise(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setFocusPolicy(Qt::StrongFocus);
        action->setIcon(MyIcon::toIcon(actionIcon, look.iconSize,
                                       actionColor.value_or(QColor::fromRgba(palette::kGreen))));
        action->setIconSize(QSize(look.iconSize, look.iconSize));
        action->setAccessibleName(LocaleService::translate(actionTooltipKey));
        // The handler keeps its own copy of `onAction`, which lives as long as the button does; an
        // empty callback makes the click do nothing.
        QObject::connect(action, &QToolButton::clicked, action, [onAction] {
            if (onAction) onAction();
        });
        layout->addWidget(customTooltip(std::nullopt, std::nullopt, actionTooltipKey, std::nullopt, action));
    }
    return row;
}

}  // namespace

QWidget* tabTitle(const QString& emptyKey, const QString& titleKey, const QString& titleTooltipKey,
                  const QString& actionTooltipKey, int count, const IconGlyph& actionIcon,
                  std::optional<QColor> actionColor, std::function<void()> onAction) {
    return buildTabTitle({.mobile = false, .iconSize = 24}, emptyKey, titleKey, titleTooltipKey,
                         actionTooltipKey, count, actionIcon, actionColor, std::move(onAction));
}

QWidget* tabTitleMobile(const QString& emptyKey, const QString& titleKey, const QString& titleTooltipKey,
                        const QString& actionTooltipKey, int count, const IconGlyph& actionIcon,
                        std::optional<QColor> actionColor, std::function<void()> onAction) {
    return buildTabTitle({.mobile = true, .iconSize = 20}, emptyKey, titleKey, titleTooltipKey,
                         actionTooltipKey, count, actionIcon, actionColor, std::move(onAction));
}

// Looks both controllers up from `from` when called, then returns a function that can be kept and
// called later. An empty function means the event has no destination, and menuItem uses that to
// show the entry disabled.
std::function<void(std::shared_ptr<const DashEvent>)> menuRoute(QWidget* from, const MenuStruct& entry) {
    static const QStringList authKeys{QStringLiteral("logout"), QStringLiteral("guide"),
                                      QStringLiteral("hidden"), QStringLiteral("auth.it"),
                                      QStringLiteral("auth.en")};
    const auto auth = lookupBloc<AuthBloc>(from);
    using Route = std::function<void(std::shared_ptr<const DashEvent>)>;
    // The route holds a weak reference, so a menu that stays around does not keep the controller
    // alive; an event sent after the controller is gone is dropped.
    const Route toAuth = [weak = std::weak_ptr<AuthBloc>(auth)](std::shared_ptr<const DashEvent> event) {
        if (const auto bloc = weak.lock()) bloc->add(std::move(event));
    };
    // Compares the event's type with the types the login controller has registered. The match is
    // exact: an event whose class merely derives from a registered one is not found. An entry
    // without an event, or a place without a login controller, gives false.
    const auto authTakes = [&] {
        if (!auth || !entry.event) return false;
        const auto& events = auth->registeredEvents();
        const auto& event = *entry.event;
        return std::find(events.begin(), events.end(), std::type_index(typeid(event))) != events.end();
    };
    // These keys stop here even when the login controller cannot take the event; they do not fall
    // through to the workspace controller.
    if (authKeys.contains(entry.key)) return authTakes() ? toAuth : Route();
    // For the other keys the presence of a workspace controller decides by itself: its registered
    // events are not consulted, and the login controller is not tried.
    if (const auto omni = lookupBloc<OmniBloc>(from))
        return [weak = std::weak_ptr<OmniBloc>(omni)](std::shared_ptr<const DashEvent> event) {
            if (const auto bloc = weak.lock()) bloc->add(std::move(event));
        };
    return authTakes() ? toAuth : Route();
}

namespace {

constexpr QRgb kMenuDivider = 0xFFC9CBCE;
// How much of an entry's colour fills its button (of 255).
constexpr int kMenuTint = 28;

// The text of an entry: the translation of its label key, else its label.
QString entryText(const MenuStruct& entry) {
    return entry.labelKey ? LocaleService::translate(*entry.labelKey) : entry.label;
}

// The tooltip key shown: the key itself for the selected entry, the key with ".dis" otherwise.
QString tooltipKeyOf(const MenuStruct& entry) {
    // Dereferences the optional key, so callers check `tooltipKey` before they come here. A key
    // "a" gives "a" when the entry is selected and "a.dis" when it is not.
    return entry.selected ? *entry.tooltipKey : *entry.tooltipKey + QStringLiteral(".dis");
}

// A title with a tooltip key gets its text through entryText, while one without shows its plain
// label. The text is capped at the panel's width so that a long title cannot demand more room than
// the panel has.
QWidget* menuTitle(const MenuStruct& entry, int width) {
    auto* text = new MyText(entry.tooltipKey ? entryText(entry) : entry.label, MyTextType::labelLarge,
                            {.fontWeight = 600, .maxLines = 1});
    text->setObjectName(QStringLiteral("MenuTitle"));
    text->setMaximumWidth(width);
    if (!entry.tooltipKey) return text;
    return customTooltip(QMargins(0, 2, 65, 0), 100, tooltipKeyOf(entry), std::nullopt, text);
}

// The outer frame takes 20 px of height and the visible rule is a 1 px frame centred in it, so the
// space around the line belongs to the divider itself. The outer style is bound to the object name
// and thus does not reach the inner rule.
QWidget* menuDivider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("MenuDivider"));
    line->setFixedHeight(20);
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("QFrame#MenuDivider { background: transparent; border: none; }"));
    auto* layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kMenuDivider).name()));
    layout->addWidget(rule, 0, Qt::AlignVCenter);
    return line;
}

QWidget* menuItem(QWidget* context, const MenuStruct& entry, const std::function<void()>& onChosen) {
    // The destination is fixed now, from `context`, and not at the click. An entry without an
    // event needs no route and keeps its own enabled flag; its click just runs `onChosen`.
    const auto route = entry.event ? menuRoute(context, entry) : nullptr;
    const bool enabled = entry.enabled && (!entry.event || route);
    // The colours below are computed from the entry's flags. This copy carries the effective flag,
    // so an entry that lost its route is also drawn as disabled, while the caller's entry stays
    // untouched.
    MenuStruct shown = entry;
    shown.enabled = enabled;

    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("MenuItem-") + entry.key);
    button->setCursor(Qt::PointingHandCursor);
    // The button itself is not disabled in Qt's sense: it still receives clicks, and the handler
    // below checks the flag. The property exposes that state to whoever inspects the widget.
    button->setProperty("menuEnabled", enabled);
    // The entry's colour draws the outline and a light tint of it fills the button: the text, whose colour
    // is the entry's own (the same as its background for selected, disabled and logout entries), stays
    // readable on it.
    const QColor outline = QColor::fromRgba(shown.backgroundColor());
    QColor background = outline;
    // The tint scales with the outline's own opacity: an opaque outline gives 255 * 28 / 255 = 28,
    // one with alpha 128 gives 14 after integer division.
    background.setAlpha(outline.alpha() * kMenuTint / 255);
    QColor splash = QColor::fromRgba(shown.splashColor());
    splash.setAlpha(20);
    // The colours are written as #AARRGGBB, since the default form of QColor::name() leaves out
    // the alpha and the light fill would become solid.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 4px;"
                       " padding: 4px 8px; text-align: left; }"
                       "QPushButton:pressed { background: %3; }"
                       "QLabel { background: transparent; }")
            .arg(background.name(QColor::HexArgb), outline.name(QColor::HexArgb),
                 splash.name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    // An icon takes precedence: the image is used just for an entry that has no icon, and with
    // neither the text starts at the left margin.
    if (entry.icon) {
        QPixmap pixmap = MyIcon::toIcon(BrandImage::instance().getIcoByKey(*entry.icon), 26,
                                        QColor::fromRgba(shown.iconColor()))
                             .pixmap(26, 26);
        // The right-hand split layout shows the split icon turned by half a turn.
        if (entry.key == QLatin1String("onlyright")) pixmap = pixmap.transformed(QTransform().rotate(180));
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("MenuItemIcon"));
        icon->setFixedSize(26, 26);
        icon->setPixmap(pixmap);
        layout->addWidget(icon);
    } else if (entry.image) {
        auto* image = new QLabel;
        image->setFixedSize(18, 14);
        image->setScaledContents(true);
        // A leading "./" is cut from the path before the lookup, so "./img/a.png" is asked for as
        // "img/a.png"; a path without it passes unchanged.
        image->setPixmap(
            BrandImage::pixmap(QString(*entry.image).remove(QRegularExpression(QStringLiteral("^\\./")))));
        layout->addWidget(image);
    }
    auto* text = new MyText(entryText(entry), MyTextType::labelLarge,
                            {.fontWeight = 500, .color = QColor::fromRgba(shown.color())});
    text->setObjectName(QStringLiteral("MenuItemText"));
    QWidget* label = text;
    if (entry.tooltipKey) {
        const QString key = tooltipKeyOf(shown);
        const QString translated = LocaleService::translate(
            enabled ? *entry.tooltipKey : *entry.tooltipKey + QStringLiteral(".dis"));
        if (!translated.isEmpty()) label = customTooltip(QMargins(20, 2, 0, 0), 220, key, std::nullopt, text);
    }
    layout->addWidget(label, 1);
    button->setMinimumHeight(40);
    // The handler owns copies of the callback, the route and the event, so it does not depend on
    // the entry list after the menu is built. A disabled entry still runs `onChosen`, which lets
    // the owner close the popup, but sends nothing.
    QObject::connect(button, &QPushButton::clicked, button, [onChosen, route, enabled, event = entry.event] {
        if (onChosen) onChosen();
        if (enabled && event && route) route(event);
    });
    return button;
}

}  // namespace

// The panel is returned without a parent and its rows follow the order of `entries`. `context` is
// not the panel's parent: it serves as the starting point for finding the controllers, because the
// new panel is not yet below them.
QWidget* dashMenu(QWidget* context, const QList<MenuStruct>& entries, std::function<void()> onChosen,
                  int width) {
    // A white card with a thin frame: the popup lies over the toolbar and the document, and its titles
    // and entries must not mingle with what lies beneath.
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("DashMenu"));
    panel->setFixedWidth(width);
    panel->setStyleSheet(QStringLiteral("QFrame#DashMenu { background: white; border: 1px solid %1;"
                                        " border-radius: 4px; }")
                             .arg(QColor::fromRgba(kMenuDivider).name()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    for (const MenuStruct& entry : entries) {
        switch (entry.type) {
            case MenuStructType::title:
                column->addWidget(menuTitle(entry, width));
                break;
            case MenuStructType::divider:
                column->addWidget(menuDivider());
                break;
            case MenuStructType::item:
                column->addWidget(menuItem(context, entry, onChosen));
                break;
        }
    }
    return panel;
}

ListItem::ListItem(std::shared_ptr<PdfFieldHandle> field, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _field(std::move(field)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Asks the field handle on each call and stores nothing, so the row cannot hold an outdated
// selection. A row without a field is never selected.
bool ListItem::selected() const {
    return _field && _field->isSelected();
}

void ListItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hovered = true;
    // The flag is set before the hook runs, because overrides read it through hovered(); the
    // repaint request follows so that the tint changes as well.
    hoverChanged();
    update();
}

void ListItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    hoverChanged();
    update();
}

void ListItem::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The left button must be released inside the row: dragging out before letting go cancels the
    // tap. The callback comes last, after the base class has handled the event, and nothing in the
    // row is touched after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void ListItem::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (_onTap && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        _onTap();
        // Returning here leaves the key event accepted, so it does not travel on to the parent
        // widget. Other keys, and all keys of a row without a callback, go to the base class.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Focus changes are repainted explicitly because the dashed frame is drawn by paintEvent and
// depends on hasFocus().
void ListItem::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ListItem::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Paints in layers: the tint for hover or selection, then the selection border, then the focus
// frame. Each has its own condition, so a selected row with the keyboard shows all three.
void ListItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isSelected = selected();
    if (isSelected || _hovered) painter.fillRect(rect(), QColor(0, 103, 132, 20));
    if (isSelected) {
        QColor border = QColor::fromRgba(palette::kGreen);
        border.setAlphaF(0.5);
        painter.setPen(QPen(border, 2));
        // A 2 px pen straddles its path by 1 px on each side. Moving the path in by 1 keeps the
        // whole stroke inside the row, covering the pixels from 0 to 2.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(palette::kBlue), 1, Qt::DashLine));
        // At an inset of 3.5 the 1 px line covers the band from 3 to 4, which is sharp despite
        // antialiasing and leaves a 1 px gap to the selection border that ends at 2.
        painter.drawRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5));
    }
}

namespace {}  // namespace

ToSignItem::ToSignItem(std::shared_ptr<PdfFieldHandle> field, std::function<void()> onTap,
                       const QString& title, const QString& subtitle, const IconGlyph& icon, QWidget* parent)
    : ListItem(std::move(field), std::move(onTap), parent) {
    setObjectName(QStringLiteral("ToSignItem"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    // The colour is remembered next to the icon and must match what the icon is built with, since
    // hoverChanged compares against it to decide whether to recolour.
    _iconColour = selected() ? palette::kBrightRed : palette::kNearBlack;
    _icon = new MyIcon(icon, 30, QColor::fromRgba(_iconColour));
    row->addWidget(_icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* titleText = new MyText(title, MyTextType::labelLarge, {.maxLines = 1});
    titleText->setObjectName(QStringLiteral("ToSignItemTitle"));
    column->addWidget(titleText);
    // An empty subtitle adds no label at all, so the title stands alone in the column without a
    // blank line below it.
    if (!subtitle.isEmpty()) {
        auto* subtitleText = new MyText(subtitle, MyTextType::bodySmall, {.muted = true, .maxLines = 1});
        subtitleText->setObjectName(QStringLiteral("ToSignItemSubtitle"));
        column->addWidget(subtitleText);
    }
    row->addLayout(column, 1);
    setFixedWidth(150);
}

void ToSignItem::hoverChanged() {
    const QRgb colour = hovered() || selected() ? palette::kBrightRed : palette::kNearBlack;
    // This method also runs from paintEvent. Leaving early when the colour is unchanged keeps a
    // paint from recolouring the icon each time and possibly asking for yet another paint.
    if (colour == _iconColour) return;
    _iconColour = colour;
    _icon->setColor(QColor::fromRgba(colour));
}

void ToSignItem::paintEvent(QPaintEvent* event) {
    // Brings the icon in line with the current selection before the row is drawn; a selection
    // change thus reaches the icon with the next repaint, without any hover event.
    hoverChanged();
    ListItem::paintEvent(event);
}

// Falls back to orange for whatever is not exactly "S" or "F", which includes "NV" and an empty
// string.
QRgb SignedItem::resultColor(const QString& result) {
    if (result == QLatin1String("S")) return palette::kGreen;
    if (result == QLatin1String("F")) return palette::kDarkRed;
    return palette::kOrange;
}

QString SignedItem::resultOf(const DocumentSignature& signature) {
    return signature.verification ? signature.verification->checkResult(signature.getCert())
                                  : QStringLiteral("NV");
}

// Joins result and name with a colon, as in "NV:" followed by the signer's name. Since the result
// is part of the key, a later verification changes it even though the name stays the same.
QString SignedItem::shownKey(const DocumentSignature& signature) {
    return resultOf(signature) + QLatin1Char(':') + signature.getSignerName();
}

SignedItem::SignedItem(DocumentSignature signature, std::shared_ptr<PdfFieldHandle> field,
                       std::function<void()> onTap, QWidget* parent)
    : ListItem(std::move(field), std::move(onTap), parent), _signature(std::move(signature)) {
    setObjectName(QStringLiteral("SignedItem"));
    // Read from the member, because the constructor's parameter has already been moved from. The
    // result is taken once: the icon's colour and result() keep this value even if the signature
    // is verified later, so the row has to be rebuilt to show a new one.
    _result = resultOf(_signature);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    auto* icon = new MyIcon(BrandImage::instance().iconSign, 25, QColor::fromRgba(resultColor(_result)));
    icon->setObjectName(QStringLiteral("SignedItemIcon"));
    row->addWidget(icon);
    auto* name = new MyText(_signature.getSignerName(), MyTextType::labelLarge, {.maxLines = 1});
    name->setObjectName(QStringLiteral("SignedItemName"));
    row->addWidget(name, 1);
    setFixedWidth(150);
}

// The focus border comes from the style sheet, so no paint code is needed. `onPress` is called
// without a check and must therefore hold a callable function.
IconButton::IconButton(const IconGlyph& glyph, int size, QColor color, QColor focusColor,
                       std::function<void()> onPress, QWidget* parent)
    : QPushButton(parent) {
    setFlat(true);
    setIcon(MyIcon::toIcon(glyph, size, color));
    setIconSize(QSize(size, size));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                 "QPushButton:focus { border: 1px dashed %1; }")
                      .arg(focusColor.name()));
    connect(this, &QPushButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through click() emits the same signal as the mouse, so `onPress` has a single way
        // in. Space is left to QPushButton, which handles it by itself.
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

namespace {

// Starts at the area itself and climbs to the first ancestor with an object name, which may lie
// above the content. Without a named widget the result is an empty string, and such lists share
// that key.
QString scrollListName(const QWidget* area) {
    for (const QWidget* widget = area; widget; widget = widget->parentWidget())
        if (!widget->objectName().isEmpty()) return widget->objectName();
    return {};
}

}  // namespace

ScrollPositions::ScrollPositions(const QWidget* content) {
    if (!content) return;
    QList<QScrollArea*> areas = content->findChildren<QScrollArea*>();
    // findChildren looks at descendants and leaves out the content itself, so a content that is a
    // scroll area is added by hand. The cast removes const just to fit the list; the positions are
    // merely read.
    if (auto* self = qobject_cast<QScrollArea*>(const_cast<QWidget*>(content))) areas.prepend(self);
    for (const QScrollArea* area : areas) {
        const QPoint at(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        // A list at its top left corner is not recorded, since a newly built list starts there
        // anyway. If two lists resolve to the same name, the later one in the search replaces the
        // earlier.
        if (!at.isNull()) _positions.insert(scrollListName(area), at);
    }
}

void ScrollPositions::restore(QWidget* content) const {
    if (!content || _positions.isEmpty()) return;
    QList<QScrollArea*> areas = content->findChildren<QScrollArea*>();
    if (auto* self = qobject_cast<QScrollArea*>(content)) areas.prepend(self);
    for (QScrollArea* area : areas) {
        const auto found = _positions.constFind(scrollListName(area));
        // A list that is new, or that stood at its top before, has no entry and is left where it
        // is.
        if (found == _positions.constEnd()) continue;
        const QPoint at = *found;
        // Captures the area and the position by value because it may run again after this function
        // has returned.
        const auto apply = [area, at] {
            area->horizontalScrollBar()->setValue(at.x());
            area->verticalScrollBar()->setValue(at.y());
        };
        // The ranges are known once the list is laid out: now when its frame is in place, else on the
        // next turn.
        for (QWidget* around = area; around && around != content->parentWidget();
             around = around->parentWidget())
            if (around->layout()) around->layout()->activate();
        apply();
        // A scroll bar clamps a value to its range, so a difference shows that the range was too
        // small: a saved 240 against a range up to 100 reads back as 100. One more try follows on
        // the next turn, and the area as timer context cancels it if the area is destroyed first.
        // If the new list is really shorter, it stays at its end.
        if (area->verticalScrollBar()->value() != at.y() || area->horizontalScrollBar()->value() != at.x())
            QTimer::singleShot(0, area, apply);
    }
}

void retireContent(QWidget* content) {
    if (!content) return;
    // Hiding comes before the removal, since a widget without a parent counts as a window of its
    // own. Pointers to the content stay valid until the event loop performs the deletion, but the
    // caller should no longer rely on them.
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
}

}  // namespace velmora::standalone
