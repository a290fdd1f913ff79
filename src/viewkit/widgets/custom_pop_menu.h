// A button that opens a floating menu in its window, below itself, over a barrier that takes every
// tap outside the menu. Every close (button, barrier, close handle) is reported to the owner.
//
// The keyboard works it as Qt's own menus: Tab reaches the button, and Space, Return, Enter or Down open
// the menu with its first entry marked. An open menu takes every key: Down and Up (Tab and Shift+Tab too)
// go round its entries (the focusable, enabled widgets of the menu, top to bottom), Home and End go to
// the first and the last, Return, Enter and Space press the marked entry, Escape closes the menu and gives
// the keyboard back to the widget that had it. Opened by the pointer, the menu takes the keyboard with no
// entry marked; Down marks the first. No key reaches the page behind an open menu.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

namespace velmora {

enum class CustomPopupMenuPlacement { bottom };

struct CustomPopupMenuOptions {
    QWidget* child = nullptr;
    std::function<void(bool open)> onOpenChanged{};
    // Builds the menu's content; `overlay` is the window it is shown in (its parent).
    std::function<QWidget*(QWidget* overlay)> menuBuilder{};
    CustomPopupMenuPlacement placement = CustomPopupMenuPlacement::bottom;
    double horizontalOffset = 0;
    double verticalOffset = 0;
    // Receives the menu's close function once, when the button is created.
    std::function<void(std::function<void()> closeMenu)> closeHandle{};
};

class CustomPopupMenu : public QWidget {
    Q_OBJECT
public:
    explicit CustomPopupMenu(CustomPopupMenuOptions options, QWidget* parent = nullptr);
    ~CustomPopupMenu() override;

    bool isOpen() const { return _isOpen; }
    QPoint buttonPosition() const { return _buttonPosition; }
    QSize buttonSize() const { return _buttonSize; }
    QWidget* menu() const { return _menu; }
    QWidget* barrier() const { return _barrier; }

    void openMenu();
    // Closes an open menu and reports the close; does nothing while closed.
    void closeMenu();

    // The entries the keyboard goes round, top to bottom (empty while closed).
    QList<QWidget*> entries() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeEntries();
    // A key while the menu is open; true when the menu took it.
    bool menuKey(QWidget* target, QKeyEvent* event);
    // Marks the entry `step` places after the marked one (before it when negative, wrapping round); with
    // none marked, the first (or the last).
    void stepFocus(int step);
    void focusEntry(QWidget* entry);

    CustomPopupMenuOptions _options;
    bool _isOpen = false;
    QPoint _buttonPosition;
    QSize _buttonSize;
    QPointer<QWidget> _menu;
    QPointer<QWidget> _barrier;
    QPointer<QWidget> _overlay;
    // The widget that had the keyboard when the menu opened, and whether the focus ring marked it.
    QPointer<QWidget> _focusBefore;
    bool _focusBeforeMarked = false;
};

}  // namespace velmora
