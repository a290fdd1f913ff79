// A button that opens a floating menu in its window, below itself, over a barrier that takes every
// tap outside the menu. Every close (button, barrier, close handle) is reported to the owner.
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

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeEntries();

    CustomPopupMenuOptions _options;
    bool _isOpen = false;
    QPoint _buttonPosition;
    QSize _buttonSize;
    QPointer<QWidget> _menu;
    QPointer<QWidget> _barrier;
    QPointer<QWidget> _overlay;
};

}  // namespace velmora
