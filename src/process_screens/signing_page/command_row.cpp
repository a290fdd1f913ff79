// Command entries and popups of the signing page.
#include "process_screens/signing_page/command_row.h"

#include <QApplication>
#include <QHBoxLayout>

#include "process/controller/signer_event.h"
#include "viewkit/widgets/focus_ring.h"

namespace velmora::process {

namespace {

QString colourText(const QColor& colour) {
    // Alpha is part of the text, so two colours that differ only in transparency, such as
    // #00FFFFFF and #FFFFFFFF, count as different looks.
    return colour.name(QColor::HexArgb);
}

// The event's kind, and its payload where the payload differs between builds of one look.
QString eventText(const std::shared_ptr<const SignerEvent>& event) {
    if (!event) return {};
    const SignerEvent& shown = *event;
    // typeid on a reference to a polymorphic object gives its real class, so events held by the
    // same base pointer type get different names.
    QString text = signerEventName(std::type_index(typeid(shown)));
    // Buttons keep the event they were built with. If an arrow's event changes from collapsed to
    // not collapsed while its look stays the same, it must still be rebuilt, or it would go on
    // sending the old value.
    if (const auto* collapse = dynamic_cast<const OnLeftPanelCollapseEvent*>(event.get()))
        text += collapse->collapsed ? QStringLiteral("(true)") : QStringLiteral("(false)");
    return text;
}

}  // namespace

CommandRow::CommandRow(Qt::Orientation orientation, CommandStyle style, QWidget* parent)
    : QWidget(parent), _orientation(orientation), _style(style) {
    _layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                            : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(4);
}

// Whatever a view shows or sends has to appear in this text. A property left out could change
// without the view being built again.
QString CommandRow::lookOf(const CommandItem& item) {
    const QStringList parts{QString::number(int(item.type)),
                            item.enabled ? QStringLiteral("1") : QStringLiteral("0"),
                            item.icon ? QString::number(uint(item.icon->codePoint)) : QString(),
                            item.text(),
                            item.tooltipKey.value_or(QString()),
                            colourText(item.iconColor()),
                            colourText(item.textColor()),
                            colourText(item.backgroundColor()),
                            colourText(item.splashColor()),
                            eventText(item.event)};
    // A control character as separator keeps neighbouring fields apart: "ab" then "c" can't be
    // mistaken for "a" then "bc".
    return parts.join(QChar(0x1f));
}

void CommandRow::setItems(const QList<CommandItem>& items) {
    QStringList looks;
    looks.reserve(items.size());
    for (const CommandItem& item : items) looks << lookOf(item);
    _items = items;
    // The stored entries are replaced even when the views stay. The build count makes the very
    // first call build, even with an empty list, where both look lists are empty and equal.
    if (looks == _looks && _builds > 0) return;
    _looks = looks;
    rebuild();
}

// The last widget before the row in the window's Tab order that takes Tab and lies outside the row.
QWidget* CommandRow::tabStopBefore() const {
    for (QWidget* view : _views) {
        if (!view) continue;
        // The focus chain is a ring, so the walk ends when it returns to its starting view.
        // Widgets of the row itself are skipped, since they are about to be deleted and can't
        // serve as a reference point.
        for (QWidget* w = view->previousInFocusChain(); w && w != view; w = w->previousInFocusChain())
            if (w != this && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->window() == window())
                return w;
        break;
    }
    return nullptr;
}

void CommandRow::rebuild() {
    ++_builds;
    // New widgets join the end of the window's Tab order: they are put back where the row's were; the
    // entry that had the keyboard has it again.
    QWidget* before = tabStopBefore();
    // Focus is remembered as an index because the widgets themselves don't survive. Whether the
    // focus ring was on the widget is read now, while it still exists.
    int focused = -1;
    bool ringed = false;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        ringed = FocusRing::target() == focus;
        for (int i = 0; i < _views.size(); ++i)
            if (_views[i] && (_views[i] == focus || _views[i]->isAncestorOf(focus))) focused = i;
    }
    for (QWidget* view : std::as_const(_views)) delete view;
    _views.clear();
    for (const CommandItem& item : std::as_const(_items)) {
        // Icon-only entries are pressable buttons in both styles: the side bars' arrows and zoom buttons
        // are of this kind.
        const bool commandLook = _style == CommandStyle::command || item.type == CommandItemType::buttoms;
        // The renderers take lists, so each entry goes in as a list of one, and value(0) would
        // give nullptr for an empty result. Rendering one at a time lets each entry choose its own
        // style.
        QWidget* view = (commandLook ? showCommandItems({item}) : showBottomItems({item})).value(0);
        _views << view;
        if (!view) continue;
        const Qt::Alignment across = _orientation == Qt::Horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
        // In a column a divider is added without alignment so that it stretches across the full
        // width; aligned, it would shrink to its size hint.
        if (item.type == CommandItemType::divider && _orientation == Qt::Vertical)
            _layout->addWidget(view);
        else
            _layout->addWidget(view, 0, across);
    }
    // value() gives nullptr for -1 or an index past the end. If entry 2 had focus and only two
    // entries remain, focus isn't restored. An entry that no longer takes Tab is passed over too.
    if (QWidget* view = _views.value(focused); view && (view->focusPolicy() & Qt::TabFocus))
        view->setFocus(ringed ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    // With no earlier stop, as on the first build, the new widgets keep the place Qt gave them.
    if (!before) return;
    for (QWidget* view : std::as_const(_views)) {
        if (!view) continue;
        QList<QWidget*> stops = view->findChildren<QWidget*>();
        // findChildren() leaves out the view itself, which is often the button that takes Tab.
        stops.prepend(view);
        for (QWidget* stop : stops)
            if (stop->focusPolicy() & Qt::TabFocus) {
                // Each stop is chained after the one before it: for stops A and B this gives
                // before, A, B. Always linking to the original `before` would reverse them.
                QWidget::setTabOrder(before, stop);
                before = stop;
            }
    }
}

// Starts out empty: menu() is nullptr until the first setItems().
CommandPopup::CommandPopup(IconGlyph icon, QColor iconColor, QPoint offset, QWidget* parent)
    : QWidget(parent), _icon(icon), _iconColor(std::move(iconColor)), _offset(offset) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void CommandPopup::setItems(const QList<CustomPopupItem>& items, const QString& selected, bool enabled) {
    QStringList parts{selected, enabled ? QStringLiteral("1") : QStringLiteral("0")};
    for (const CustomPopupItem& item : items)
        parts << QString::number(int(item.type)) + item.value + MyCustomPopupMenu::label(item);
    _items = items;
    _enabled = enabled;
    const QString look = parts.join(QChar(0x1f));
    // The second test forces a build while there is no menu yet. Labels enter the look translated,
    // so a change of language counts as a change at the next call.
    if (look == _look && _menu) return;
    _look = look;
    ++_builds;
    if (_menu) {
        // Later: the popup may be the one whose entry is being pressed.
        layout()->removeWidget(_menu);
        _menu->hide();
        _menu->deleteLater();
    }
    _menu = new MyCustomPopupMenu({.items = items,
                                   .selectedValue = selected,
                                   .enabled = enabled,
                                   .icon = _icon,
                                   .iconColor = _iconColor,
                                   .offset = _offset},
                                  this);
    layout()->addWidget(_menu);
}

}  // namespace velmora::process
