// The small views every bar, panel and dialog of the process screens shares: the two renderers of command
// entries (the command style of the command bar, the side style of the side bars), the tooltip, a panel's
// title row, the document-name label and the popup menu of `CustomPopupItem`s. They keep no process state;
// their controls only add the event their entry carries to the nearest signing controller above them.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/brand/abstract_image.h"
#include "process/command_bar/command_item.h"
#include "process/command_bar/custom_popup_item.h"

class QKeyEvent;

namespace velmora {
class CustomPopupMenu;
class MyButton;
}  // namespace velmora

namespace velmora::process {

class SignerEvent;
class VelmoraDocument;

// Adds the event to the nearest signing controller above `from` (none found: nothing happens).
void sendToSigner(QWidget* from, std::shared_ptr<const SignerEvent> event);

// A row of a drawer's list taken by the keyboard: Enter, Return and Space press it as a tap does; Up and
// Down go to the row of the same kind above or below it in its list, scrolled into view. Answers whether
// the key was one of these.
bool rowKeyPressed(QWidget* row, QKeyEvent* event, const std::function<void()>& press);

// One view per entry, in list order, in the command style: a title or text as one line with an ellipsis,
// a divider as a thin rule, an entry as a flat button on its background colour with its icon (enabled
// entries only) and its text, an icon-only entry as an outlined button. A press adds the entry's event to
// the signing controller above the view when the entry is enabled and carries one; buttons are never put
// into the disabled state. Every view but a divider carries the entry's tooltip when it has one.
// The views have no parent: the caller lays them out.
QList<QWidget*> showCommandItems(const QList<CommandItem>& items);
// The same in the side style: an entry is an outlined icon-only button, an icon-only entry an empty box.
QList<QWidget*> showBottomItems(const QList<CommandItem>& items);

// Wraps `child` in the tooltip of the key's translation: white on grey, 200 wide, at most 4 lines, shown
// after the pointer rests 200 ms. Returns `child`.
QWidget* customTooltip(const QString& key, QWidget* child);

// A panel's title row: the entry's text in its text colour (one line, ellipsis), a flexible space, and a
// close button with the entry's icon when the entry is enabled and carries an event (else an empty box).
QWidget* titleModal(const CommandItem& item);

// The document's signed name when it has one, else its file name, blue, wrapping, at most 3 lines.
QWidget* signedFileName(const VelmoraDocument& document);

// A popup button over the kit's popup menu: an outlined icon button (grey while not enabled, and then it
// opens nothing) and an invisible anchor that owns the popup. Entries are the items in order: a divider is
// a separator line, an item a button with its label (green when its value is the selected one). Choosing
// an entry closes the popup and adds its event to the signing controller above the menu.
class MyCustomPopupMenu : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<CustomPopupItem> items;
        QString selectedValue;
        bool enabled = true;
        IconGlyph icon;
        QColor iconColor = QColor::fromRgba(CommandColors::blue);
        // Where the popup opens relative to the button.
        QPoint offset{-10, 10};
    };

    explicit MyCustomPopupMenu(Params params, QWidget* parent = nullptr);

    // The label of an entry: the translation of its key when that is not empty, else its plain text.
    static QString label(const CustomPopupItem& item);

    MyButton* button() const { return _button; }
    CustomPopupMenu* anchor() const { return _anchor; }
    bool isOpen() const;
    // The popup's entry buttons while it is open, in order (dividers not included).
    QList<QWidget*> entries() const;
    // Closes the popup with a value (as the keyboard does): the event of the first item with that value
    // is added when it carries one.
    void chooseValue(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMenu();
    void choose(const CustomPopupItem& item);

    Params _params;
    MyButton* _button = nullptr;
    CustomPopupMenu* _anchor = nullptr;
    QPointer<QWidget> _menu;
};

}  // namespace velmora::process
