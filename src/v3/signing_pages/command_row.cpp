// Command entries of the signing page.
#include "v3/signing_pages/command_row.h"

#include <QFrame>
#include <QHBoxLayout>

#include "helpers/services/localizations/locale_service.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/bloc_provider.h"
#include "helpers/widgets/custom_pop_menu.h"
#include "helpers/widgets/my_button.h"
#include "helpers/widgets/my_icon.h"
#include "helpers/widgets/my_text.h"
#include "omni/view/widget_vari.h"
#include "v3/bloc/signer_bloc.h"

namespace velmora::process {

namespace {

// Builds the pressable entries of the signing page in two forms: a row or column whose views stand
// open, and a button whose entries appear in a popup. In the row, setItems compares the looks of
// the new entries with those last drawn and rebuilds only on a difference; a press carries its
// index, and tap looks the entry up at that moment. In the popup, buildMenu makes the panel from
// the stored entries and choose finds the pressed one by value. Both look for the SignerBloc from
// their own place in the widget tree, so without a provider above them a press sends nothing.
constexpr int kSideIconSize = 22;
constexpr int kCommandIconSize = 18;

// The alpha part is kept, so two colours that differ only in opacity give different looks: opaque
// red is "#ffff0000", half-transparent red "#80ff0000".
QString colourText(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

MyText* oneLine(const QString& text, const QColor& colour) {
    return MyText::labelMedium(text, {.color = colour, .maxLines = 1});
}

// The argument is the direction in which the entries run, and the line crosses it: a vertical
// column gets a horizontal line.
QFrame* rule(Qt::Orientation along) {
    auto* line = new QFrame;
    line->setFrameShape(along == Qt::Vertical ? QFrame::HLine : QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #9A9696;"));
    return line;
}

}  // namespace

CommandRow::CommandRow(Qt::Orientation orientation, CommandStyle style, QWidget* parent)
    : QWidget(parent), _orientation(orientation), _style(style) {
    _layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                            : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(4);
}

// The separator keeps neighbouring parts apart: text "ab" with tooltip "c" does not compare equal
// to "a" with "bc". A missing tooltip and an empty one give the same look, which fits makeView,
// where neither makes a tooltip. The event is left out on purpose of the comparison, so anything
// new that makeView draws must be added here or its change will not appear.
QString CommandRow::lookOf(const CommandItem& item) {
    QStringList parts{QString::number(int(item.type)),
                      item.enabled ? QStringLiteral("1") : QStringLiteral("0"),
                      item.icon ? QString::number(uint(item.icon->codePoint)) : QString(),
                      item.text(),
                      item.tooltipKey.value_or(QString()),
                      colourText(item.iconColor()),
                      colourText(item.textColor()),
                      colourText(item.backgroundColor()),
                      colourText(item.splashColor())};
    return parts.join(QChar(0x1f));
}

void CommandRow::setItems(const QList<CommandItem>& items) {
    QStringList looks;
    looks.reserve(items.size());
    for (const CommandItem& item : items) looks << lookOf(item);
    // Replaced before the early return, because tap reads the event from this list even when the
    // old views stay.
    _items = items;
    // The build count lets the first call through: an empty first list equals the empty starting
    // looks, yet still counts as one build.
    if (looks == _looks && _builds > 0) return;
    _looks = looks;
    rebuild();
}

void CommandRow::rebuild() {
    ++_builds;
    // Deleting a child widget also takes it out of the layout, so no separate removal is needed.
    for (QWidget* view : std::as_const(_views)) delete view;
    _views.clear();
    for (int i = 0; i < _items.size(); ++i) {
        QWidget* view = makeView(i);
        // Stored even when null, so that positions in the view list and the entry list stay the
        // same for itemView.
        _views << view;
        if (!view) continue;
        const Qt::Alignment across = _orientation == Qt::Horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
        // A divider gets no alignment and so stretches across the whole row or column; with one it
        // would shrink to its size hint. The other views are centred across.
        _layout->addWidget(view, 0, _items[i].type == CommandItemType::divider ? Qt::Alignment() : across);
    }
}

QWidget* CommandRow::makeView(int index) {
    static const Logger logger(QStringLiteral("Widgets"));
    const CommandItem& item = _items[index];
    QWidget* view = nullptr;
    // Captures the index and not the entry: a view that outlives a list of equal looks then sends
    // the event of the newest list.
    const auto onTap = [this, index] { tap(index); };
    const auto iconButton = [&] {
        // Never in the toolkit's disabled state: a disabled entry only looks grey and sends nothing.
        auto* icon = new MyIcon(item.icon.value_or(IconGlyph{}), kSideIconSize, item.iconColor());
        return new MyButton({.buttonType = MyButtonType::outlined,
                             .onPressed = onTap,
                             .padding = QMarginsF(6, 6, 6, 6),
                             .borderColor = QColor(Qt::transparent),
                             .splashColor = item.splashColor(),
                             .child = icon});
    };
    switch (item.type) {
        case CommandItemType::title:
        case CommandItemType::text:
            view = oneLine(item.text(), item.textColor());
            break;
        case CommandItemType::divider:
            // Returns at once, so a tooltip key on a divider has no effect.
            return rule(_orientation);
        case CommandItemType::buttoms:
            // Icon-only in both styles: the side bars' arrows and zoom buttons are of this kind and
            // must be there to be pressed.
            view = iconButton();
            break;
        case CommandItemType::item:
            if (_style == CommandStyle::side) {
                view = iconButton();
                break;
            }
            {
                auto* content = new QWidget;
                auto* row = new QHBoxLayout(content);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(6);
                // A disabled entry shows its text without its icon.
                if (item.enabled && item.icon)
                    row->addWidget(new MyIcon(*item.icon, kCommandIconSize, item.iconColor()));
                row->addWidget(oneLine(item.text(), item.textColor()));
                view = new MyButton({.buttonType = MyButtonType::elevated,
                                     .onPressed = onTap,
                                     .padding = QMarginsF(10, 4, 10, 4),
                                     .elevation = 0,
                                     .backgroundColor = item.backgroundColor(),
                                     .splashColor = item.splashColor(),
                                     .child = content});
                VLOG_FINE(logger, QStringLiteral("BOTTOM.ITEM ") + item.text() + QStringLiteral("|") +
                                      colourText(item.backgroundColor()));
            }
            break;
    }
    // The wrapped widget replaces the view here, so the layout and the view list hold whatever
    // customTooltip returns.
    if (item.tooltipKey && !item.tooltipKey->isEmpty())
        view = standalone::customTooltip(std::nullopt, std::nullopt, *item.tooltipKey, std::nullopt, view);
    return view;
}

// The index of a kept view stays right because equal looks mean the same number of entries in the
// same order.
void CommandRow::tap(int index) {
    if (index < 0 || index >= _items.size()) return;
    const CommandItem& item = _items[index];
    if (!item.sendsOnTap()) return;
    if (auto bloc = lookupBloc<SignerBloc>(this)) bloc->add(item.event);
}

CommandPopup::CommandPopup(IconGlyph icon, QColor iconColor, QPointF offset, QWidget* parent)
    : QWidget(parent), _iconColor(iconColor) {
    _icon = new MyIcon(icon, 22, iconColor);
    auto* framed = new QWidget;
    auto* frameLayout = new QHBoxLayout(framed);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(_icon);
    // The menu gets callbacks: the panel is made from the entries held when the builder runs, not
    // from those at construction, and the close function it hands over is kept for choose.
    _menu = new CustomPopupMenu(
        {.child = framed,
         .menuBuilder = [this](QWidget*) { return buildMenu(); },
         .horizontalOffset = offset.x(),
         .verticalOffset = offset.y(),
         .closeHandle = [this](std::function<void()> close) { _close = std::move(close); }},
        this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu);
}

// With key "a.b" untranslated and plain text "Italiano" the label is "Italiano"; without plain
// text the key itself is shown, and with neither the label is empty.
QString CommandPopup::labelOf(const CustomPopupItem& item) {
    QString label =
        item.locKey && !item.locKey->isEmpty() ? LocaleService::translate(*item.locKey) : QString();
    // A key without translation comes back as itself: the plain text stands in for it.
    if ((label.isEmpty() || (item.locKey && label == *item.locKey)) && item.plainText)
        label = *item.plainText;
    return label;
}

void CommandPopup::setItems(const QList<CustomPopupItem>& items, const QString& selected, bool enabled) {
    _items = items;
    _selected = selected;
    // Entries and selection are already stored for the next panel; only the icon, mouse handling
    // and cursor depend on this flag. It starts as true, so a first call with true changes none of
    // them.
    if (enabled == _enabled) return;
    _enabled = enabled;
    _icon->setColor(enabled ? _iconColor : QColor::fromRgba(CommandColors::disabled));
    // Mouse events pass by the menu and its children, which is what keeps a disabled popup from
    // opening on a press.
    _menu->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    _menu->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QWidget* CommandPopup::buildMenu() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("commandPopupPanel"));
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    panel->setPalette(p);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    for (const CustomPopupItem& item : std::as_const(_items)) {
        if (item.type == CustomPopupItemType::divider) {
            column->addWidget(rule(Qt::Vertical));
            continue;
        }
        const QColor colour =
            item.value == _selected ? QColor::fromRgba(CommandColors::green) : QColor(0xFF2C3036);
        auto* entry = new MyButton({.buttonType = MyButtonType::text,
                                    .onPressed = [this, value = item.value] { choose(value); },
                                    .padding = QMarginsF(10, 6, 10, 6),
                                    .splashColor = item.color,
                                    .child = oneLine(labelOf(item), colour)});
        entry->setObjectName(QStringLiteral("popupEntry:") + item.value);
        column->addWidget(entry);
    }
    panel->adjustSize();
    return panel;
}

// The popup closes first, whatever follows. The entry is then looked up in the current list:
// dividers are skipped, the first entry with the value wins, and a value that no entry has, or an
// entry without an event, sends nothing.
void CommandPopup::choose(const QString& value) {
    if (_close) _close();
    for (const CustomPopupItem& item : std::as_const(_items)) {
        if (item.type != CustomPopupItemType::item || item.value != value) continue;
        if (item.event)
            if (auto bloc = lookupBloc<SignerBloc>(this)) bloc->add(item.event);
        return;
    }
}

}  // namespace velmora::process
