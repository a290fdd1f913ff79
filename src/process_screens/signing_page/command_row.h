// A row or column of command entries of the signing page (command bar, field palette, right column),
// drawn by the shared renderers in the command style (buttons with icon and text) or the side style
// (icon buttons). The entries' views are made again only when what they show or send changes (kind,
// enabled, icon, text, tooltip, colours, event): progress states that leave the lists unchanged create
// no widget. And the popup of the header and the drawers, made again only when its entries, selection
// or enabled flag change.
#pragma once

#include <QBoxLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "process/command_bar/command_item.h"
#include "process/command_bar/custom_popup_item.h"
#include "process_screens/shared_views/process_views.h"

namespace velmora::process {

enum class CommandStyle { command, side };

class CommandRow : public QWidget {
    Q_OBJECT
public:
    CommandRow(Qt::Orientation orientation, CommandStyle style, QWidget* parent = nullptr);

    void setItems(const QList<CommandItem>& items);
    const QList<CommandItem>& items() const { return _items; }
    // The view of entry `index`, or nullptr.
    QWidget* itemView(int index) const {
        return index >= 0 && index < _views.size() ? _views[index] : nullptr;
    }
    // How many times the entries' views were made (for the tests and the benchmark).
    int builds() const { return _builds; }

    // What an entry shows and sends, as one comparable text.
    static QString lookOf(const CommandItem& item);

private:
    void rebuild();
    QWidget* tabStopBefore() const;

    Qt::Orientation _orientation;
    CommandStyle _style;
    QBoxLayout* _layout;
    QList<CommandItem> _items;
    QStringList _looks;
    QList<QWidget*> _views;
    int _builds = 0;
};

// The popup button of the header and the drawers (`MyCustomPopupMenu`), made again only when its entries,
// selected value or enabled flag change.
class CommandPopup : public QWidget {
    Q_OBJECT
public:
    CommandPopup(IconGlyph icon, QColor iconColor, QPoint offset = {-10, 10}, QWidget* parent = nullptr);

    void setItems(const QList<CustomPopupItem>& items, const QString& selected, bool enabled);
    const QList<CustomPopupItem>& items() const { return _items; }
    bool enabled() const { return _enabled; }
    MyCustomPopupMenu* menu() const { return _menu; }
    int builds() const { return _builds; }

private:
    IconGlyph _icon;
    QColor _iconColor;
    QPoint _offset;
    MyCustomPopupMenu* _menu = nullptr;
    QList<CustomPopupItem> _items;
    QString _look;
    bool _enabled = true;
    int _builds = 0;
};

}  // namespace velmora::process
