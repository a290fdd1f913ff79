// The shared views of the process screens.
#include "process_screens/shared_views/process_views.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/documents/process/velmora_document.h"
#include "process/controller/signer_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::process {
namespace {

constexpr int kCommandIconSize = 22;

const Logger& widgetsLogger() {
    // Built on first use, so logging doesn't depend on the order in which static objects of
    // different files are initialized.
    static const Logger logger(QStringLiteral("Widgets"));
    return logger;
}

// A button whose press reaches the controller above the button itself, found at press time.
MyButton* entryButton(MyButtonOptions options, const CommandItem& item) {
    auto* button = new MyButton(std::move(options));
    // A greyed entry does nothing: the keyboard passes it by (the pointer still finds its tooltip).
    if (!item.enabled) button->setFocusPolicy(Qt::NoFocus);
    const bool sends = item.sendsOnTap();
    const auto event = item.event;
    // The handler holds its own copies of the flag and the event, so the button doesn't need the
    // entry it was made from. Both are fixed at build time: an entry that changes later needs a
    // new button. The raw button pointer is only the starting point for the controller search.
    button->setOnPressed([button, sends, event] {
        if (sends) sendToSigner(button, event);
    });
    return button;
}

QWidget* oneLine(const CommandItem& item) {
    auto* text = new MyText(item.text(), MyTextType::labelLarge, {.color = item.textColor(), .maxLines = 1});
    text->setObjectName(QStringLiteral("CommandText"));
    return text;
}

QWidget* commandDivider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("CommandDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: #E9E9E9; background: #E9E9E9;"));
    return line;
}

// An outlined button with a transparent outline holding only the entry's icon.
QWidget* iconOnly(const CommandItem& item) {
    // An entry without an icon still gets its button, drawn with a default glyph, because
    // dereferencing an empty optional would be undefined.
    auto* icon = new MyIcon(item.icon.value_or(IconGlyph{}), kCommandIconSize, item.iconColor());
    MyButtonOptions options{.buttonType = MyButtonType::outlined,
                            .padding = QMarginsF(6, 6, 6, 6),
                            .borderColor = QColor(Qt::transparent),
                            .splashColor = item.splashColor(),
                            .child = icon};
    auto* button = entryButton(std::move(options), item);
    button->setObjectName(QStringLiteral("CommandIconButton"));
    return button;
}

// The flat button of the command style: icon (enabled entries only) and text on the background colour.
QWidget* flatButton(const CommandItem& item) {
    const QString text = item.text();
    VLOG_FINE(widgetsLogger(), QStringLiteral("BOTTOM.ITEM ") + text + QStringLiteral("|") +
                                   item.backgroundColor().name(QColor::HexArgb));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Both conditions matter: a disabled entry loses its icon even when it has one, and an enabled
    // entry without one shows its text alone. In either case the label is the row's only widget.
    if (item.enabled && item.icon) {
        auto* icon = new MyIcon(*item.icon, kCommandIconSize, item.iconColor());
        icon->setObjectName(QStringLiteral("CommandIcon"));
        row->addWidget(icon);
    }
    auto* label = new MyText(text, MyTextType::labelLarge, {.color = item.textColor(), .maxLines = 1});
    label->setObjectName(QStringLiteral("CommandText"));
    row->addWidget(label);
    MyButtonOptions options{.buttonType = MyButtonType::elevated,
                            .elevation = 0,
                            .backgroundColor = item.backgroundColor(),
                            .splashColor = item.splashColor(),
                            .child = content};
    auto* button = entryButton(std::move(options), item);
    button->setObjectName(QStringLiteral("CommandButton"));
    return button;
}

QWidget* withTooltip(const CommandItem& item, QWidget* view) {
    // An empty key counts as no tooltip, so no blank bubble is attached. The view comes back
    // unchanged, which lets render() wrap each call in place.
    if (item.tooltipKey && !item.tooltipKey->isEmpty()) customTooltip(*item.tooltipKey, view);
    return view;
}

QWidget* emptyBox() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("CommandEmpty"));
    box->setFixedSize(0, 0);
    return box;
}

enum class Style { command, side };

// Picks the view from the entry's kind first and the style second. Dividers, titles and texts look
// the same in both styles; only the two button kinds differ. For example, an `item` is a flat
// button with text in the command style but a bare icon in the side style.
QWidget* render(Style style, const CommandItem& item) {
    switch (item.type) {
        case CommandItemType::divider:
            return commandDivider();
        case CommandItemType::title:
        case CommandItemType::text:
            return withTooltip(item, oneLine(item));
        case CommandItemType::item:
            return withTooltip(item, style == Style::command ? flatButton(item) : iconOnly(item));
        case CommandItemType::buttoms:
            return withTooltip(item, style == Style::command ? iconOnly(item) : emptyBox());
    }
    // Reached only when the type holds a value outside the cases above. Leaving out a default
    // label lets the compiler warn when a new kind is added to the enum but not handled here.
    return emptyBox();
}

// Makes exactly one view for each entry, so view i belongs to entry i. An empty list gives an
// empty result.
QList<QWidget*> renderAll(Style style, const QList<CommandItem>& items) {
    QList<QWidget*> views;
    views.reserve(items.size());
    for (const CommandItem& item : items) views << render(style, item);
    return views;
}

}  // namespace

// The search starts at the sending widget and happens on each call, so a widget may be built
// before it is placed under its controller. A null event is dropped before any search.
void sendToSigner(QWidget* from, std::shared_ptr<const SignerEvent> event) {
    if (!event) return;
    if (auto bloc = lookupBloc<SignerBloc>(from)) bloc->add(std::move(event));
}

bool rowKeyPressed(QWidget* row, QKeyEvent* event, const std::function<void()>& press) {
    // The keypad flag is masked out because Qt sets it for the keypad's Enter, which should work
    // like the main key. With Shift, Ctrl or another modifier the key is refused and left to the
    // caller.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Holding the key down presses the row once: the repeats are swallowed, yet still reported
        // as taken so that they do nothing elsewhere.
        if (!event->isAutoRepeat() && press) press();
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    // The rows of its kind in the list the row lies in, in list order.
    auto* scroll = [row]() -> QScrollArea* {
        // Climbs the parents and stops at the nearest scroll area, so with nested areas the
        // innermost list is used. A row outside any scroll area gets nullptr, and the arrows then
        // move nothing.
        for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
        return nullptr;
    }();
    // Comparing meta-objects asks for exactly the same class, so subclasses don't count.
    // Visibility is tested relative to the scrolled widget: hidden rows are skipped, while rows
    // merely scrolled out of view stay reachable.
    QList<QWidget*> rows;
    if (scroll && scroll->widget())
        for (QWidget* w : scroll->widget()->findChildren<QWidget*>())
            if (w->metaObject() == row->metaObject() && w->isVisibleTo(scroll->widget()) &&
                w->focusPolicy() != Qt::NoFocus)
                rows << w;
    // With three rows and the second focused (index 1), Down gives 2 and Up gives 0. From the last
    // row Down gives 3, which the range check below rejects, so focus doesn't wrap around.
    const qsizetype at = rows.indexOf(row) + (key == Qt::Key_Down ? 1 : -1);
    // The last test covers a row missing from the list: indexOf() is then -1, and Down would give
    // 0 and jump to the first row. A match also proves that `scroll` is not null, since rows are
    // collected only from a scroll area.
    if (at >= 0 && at < rows.size() && rows.indexOf(row) >= 0) {
        scroll->ensureWidgetVisible(rows[at]);
        rows[at]->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // An arrow at either end of the list moves nothing but still counts as taken.
    return true;
}

QList<QWidget*> showCommandItems(const QList<CommandItem>& items) {
    return renderAll(Style::command, items);
}

QList<QWidget*> showBottomItems(const QList<CommandItem>& items) {
    return renderAll(Style::side, items);
}

QWidget* customTooltip(const QString& key, QWidget* child) {
    // This translation is only for the log line below; the tooltip looks the key up again by
    // itself.
    const QString translation = LocaleService::translate(key);
    VLOG_FINE(widgetsLogger(), QStringLiteral("TOOLTIP --> ") + key + QStringLiteral(": ") + translation);
    if (!child) return child;
    // Calling this again for the same widget replaces its tooltip, so two never compete over one
    // child.
    if (auto* previous = velmora::CustomTooltip::of(child)) delete previous;
    velmora::CustomTooltipStyle style{.fill = QColor::fromRgba(palette::kWarmGrey),
                                      .textColor = QColor(Qt::white),
                                      .width = 200,
                                      .margin = QMargins(15, 15, 0, 0),
                                      .alignment = Qt::AlignLeft,
                                      .maxLines = 4};
    // The text is read when the tooltip shows, so it follows a change of language.
    new velmora::CustomTooltip(
        child, [key] { return LocaleService::translate(key); }, style);
    return child;
}

QWidget* titleModal(const CommandItem& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("TitleModal"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title =
        new MyText(item.text(), MyTextType::titleMedium, {.color = item.textColor(), .maxLines = 1});
    title->setObjectName(QStringLiteral("TitleModalText"));
    layout->addWidget(title, 1);
    if (item.sendsOnTap()) {
        auto* icon = new MyIcon(item.icon.value_or(IconGlyph{}), kCommandIconSize, item.iconColor());
        MyButtonOptions options{.buttonType = MyButtonType::outlined,
                                .padding = QMarginsF(6, 6, 6, 6),
                                .borderColor = QColor(Qt::transparent),
                                .splashColor = item.splashColor(),
                                .child = icon};
        auto* close = entryButton(std::move(options), item);
        close->setObjectName(QStringLiteral("TitleModalClose"));
        layout->addWidget(close);
    } else {
        layout->addWidget(emptyBox());
    }
    return row;
}

QWidget* signedFileName(const VelmoraDocument& document) {
    // The choice is made once, when the label is built; a document that gains a signed name later
    // needs a new label.
    const QString name = document.signedName.isEmpty() ? document.fileName : document.signedName;
    auto* label = new MyText(name, MyTextType::bodyMedium,
                             {.color = QColor::fromRgba(palette::kBlue), .maxLines = 3, .softWrap = true});
    label->setObjectName(QStringLiteral("SignedFileName"));
    return label;
}

MyCustomPopupMenu::MyCustomPopupMenu(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("MyCustomPopupMenu"));
    // As big as its button, so the popup opens next to the button wherever the menu is laid out.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor iconColor = _params.enabled ? _params.iconColor : QColor::fromRgba(CommandColors::disabled);
    auto* icon = new MyIcon(_params.icon, kCommandIconSize, iconColor);
    _button = new MyButton({.buttonType = MyButtonType::outlined,
                            .padding = QMarginsF(6, 6, 6, 6),
                            .borderColor = QColor(Qt::transparent),
                            .child = icon});
    _button->setObjectName(QStringLiteral("PopupButton"));
    // The button stays pressable; a menu that is not enabled opens nothing.
    _button->setOnPressed([this] {
        if (_params.enabled && !_anchor->isOpen()) _anchor->openMenu();
    });
    row->addWidget(_button);

    CustomPopupMenuOptions options;
    options.menuBuilder = [this](QWidget*) { return buildMenu(); };
    options.horizontalOffset = _params.offset.x();
    options.verticalOffset = _params.offset.y();
    _anchor = new CustomPopupMenu(std::move(options));
    _anchor->setObjectName(QStringLiteral("PopupAnchor"));
    // With no size and no spacing the anchor is a single point beside the button, and the bottom
    // alignment below puts it level with the button's lower edge.
    _anchor->setFixedSize(0, 0);
    _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button above takes the keyboard; the anchor only places the menu.
    _anchor->setFocusPolicy(Qt::NoFocus);
    row->addWidget(_anchor, 0, Qt::AlignBottom);
}

// An absent key, an empty key and an empty translation all fall through to the plain text; without
// that too, the label is empty. CommandPopup compares these labels, so a translated label that
// changes makes it build a new menu.
QString MyCustomPopupMenu::label(const CustomPopupItem& item) {
    QString text;
    if (item.locKey && !item.locKey->isEmpty()) text = LocaleService::translate(*item.locKey);
    if (text.isEmpty() && item.plainText) text = *item.plainText;
    return text;
}

bool MyCustomPopupMenu::isOpen() const {
    return _anchor->isOpen();
}

QList<QWidget*> MyCustomPopupMenu::entries() const {
    QList<QWidget*> found;
    // `_menu` turns null by itself once the frame is deleted. The open check is needed as well,
    // because a closed popup's frame can live on until its deferred deletion.
    if (!_menu || !_anchor->isOpen()) return found;
    // Entry buttons are made as direct children of the frame, so looking one level deep finds them
    // and nothing nested inside them.
    for (auto* button : _menu->findChildren<MyButton*>(Qt::FindDirectChildrenOnly)) found << button;
    return found;
}

// Builds a fresh frame from the current parameters and returns it without a parent, for the popup
// to take over. Only a guarded pointer is kept here, so the frame's deletion can't leave a
// dangling one.
QWidget* MyCustomPopupMenu::buildMenu() {
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("PopupEntries"));
    menu->setAutoFillBackground(true);
    QPalette p = menu->palette();
    p.setColor(QPalette::Window, Qt::white);
    menu->setPalette(p);
    menu->setFrameShape(QFrame::Box);
    menu->setStyleSheet(
        QStringLiteral("QFrame#PopupEntries { background: white; border: 1px solid #E9E9E9; }"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    for (const CustomPopupItem& item : _params.items) {
        if (item.type == CustomPopupItemType::divider) {
            auto* line = new QFrame(menu);
            line->setObjectName(QStringLiteral("PopupDivider"));
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("color: #E9E9E9; background: #E9E9E9;"));
            column->addWidget(line);
            continue;
        }
        // Selection is matched by value, so entries that share the selected value would all be
        // green. Without a colour of its own the text falls back to the default of MyText.
        const bool selected = item.value == _params.selectedValue;
        auto* text = new MyText(
            label(item), MyTextType::bodyMedium,
            {.color = selected ? std::optional<QColor>(QColor::fromRgba(CommandColors::green)) : std::nullopt,
             .maxLines = 1});
        text->setObjectName(QStringLiteral("PopupEntryText"));
        auto* entry = new MyButton({.buttonType = MyButtonType::text,
                                    .padding = QMarginsF(12, 8, 12, 8),
                                    .splashColor = item.color,
                                    .child = text},
                                   menu);
        entry->setObjectName(QStringLiteral("PopupEntry"));
        // The value travels on the button itself, so eventFilter() can tell from the watched
        // object alone which entry has the keyboard.
        entry->setProperty("popupValue", item.value);
        entry->setFocusPolicy(Qt::StrongFocus);
        entry->installEventFilter(this);
        // The item is captured by copy, as the loop variable only refers to the parameter list.
        entry->setOnPressed([this, item] { choose(item); });
        column->addWidget(entry);
    }
    _menu = menu;
    return menu;
}

// `item` refers to the copy inside the pressed entry's handler, so it is valid only while that
// entry exists. The popup closes before the event goes out, so the controller reacts with the menu
// already shut.
void MyCustomPopupMenu::choose(const CustomPopupItem& item) {
    // Closing deletes the entries later, so the press that chose one ends normally.
    _anchor->closeMenu();
    sendToSigner(this, item.event);
}

void MyCustomPopupMenu::chooseValue(const QString& value) {
    _anchor->closeMenu();
    // Dividers are passed over even if their value matches. If two items carry the value "a", the
    // event of the first is sent and the search ends. A value that matches nothing just closes the
    // popup.
    for (const CustomPopupItem& item : _params.items) {
        if (item.type != CustomPopupItemType::item || item.value != value) continue;
        sendToSigner(this, item.event);
        return;
    }
}

bool MyCustomPopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only Enter and Return are caught here; Space and the other keys go on to the button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseValue(watched->property("popupValue").toString());
            // Stops the key from reaching the button, so one key press can't also trigger the
            // entry's own press handler.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::process
