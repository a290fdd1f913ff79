// A row or column of command entries of the signing page (command bar, field palette, right column),
// drawn in the command style (buttons with icon and text) or the side style (icon buttons). The
// entries' views are made again only when what they show changes (kind, enabled, icon, text, tooltip,
// colours): a new list that looks the same only replaces the events the taps send, so progress states
// that leave the lists unchanged create no widget. A tap on an enabled entry with an event adds that
// event to the signing controller above the row.
#pragma once

#include <QBoxLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "v3/logic/command_item.h"
#include "v3/logic/custom_popup_item.h"

namespace velmora {
class CustomPopupMenu;
class MyIcon;
}  // namespace velmora

namespace velmora::process {

enum class CommandStyle { command, side };

class CommandRow : public QWidget {
    Q_OBJECT
public:
    CommandRow(Qt::Orientation orientation, CommandStyle style, QWidget* parent = nullptr);

    void setItems(const QList<CommandItem>& items);
    const QList<CommandItem>& items() const { return _items; }
    // The view of entry `index` (its button for an entry that can be pressed), or nullptr.
    QWidget* itemView(int index) const {
        return index >= 0 && index < _views.size() ? _views[index] : nullptr;
    }
    // How many times the entries' views were made (for the tests and the benchmark).
    int builds() const { return _builds; }

    // What an entry shows, as one comparable text.
    static QString lookOf(const CommandItem& item);

private:
    void rebuild();
    QWidget* makeView(int index);
    void tap(int index);

    Qt::Orientation _orientation;
    CommandStyle _style;
    QBoxLayout* _layout;
    QList<CommandItem> _items;
    QStringList _looks;
    QList<QWidget*> _views;
    int _builds = 0;
};

// A button that opens a popup of `CustomPopupItem`s below it (header language, drawer filters): the
// entry whose value is the selected one is green; choosing an entry closes the popup and adds its event
// to the signing controller above the button. A disabled popup draws its icon grey and does not open.
class CommandPopup : public QWidget {
    Q_OBJECT
public:
    CommandPopup(IconGlyph icon, QColor iconColor, QPointF offset = {-10, 10}, QWidget* parent = nullptr);

    void setItems(const QList<CustomPopupItem>& items, const QString& selected, bool enabled);
    const QList<CustomPopupItem>& items() const { return _items; }
    const QString& selected() const { return _selected; }
    bool enabled() const { return _enabled; }
    CustomPopupMenu* menu() const { return _menu; }
    // The label of an entry: the translation of its key, else its plain text.
    static QString labelOf(const CustomPopupItem& item);
    // Chooses the entry of that value as a press on it would (closes the popup, adds its event).
    void choose(const QString& value);

private:
    QWidget* buildMenu();

    QColor _iconColor;
    MyIcon* _icon;
    CustomPopupMenu* _menu;
    std::function<void()> _close;
    QList<CustomPopupItem> _items;
    QString _selected;
    bool _enabled = true;
};

}  // namespace velmora::process
