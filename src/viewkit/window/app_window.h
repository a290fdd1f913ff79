// The program's one window: a normal title bar with its buttons and a taskbar entry, 1200 x 800 and
// never smaller, except that neither its size nor its minimum ever passes the screen's available area
// (a 1280 x 720 or 1366 x 768 laptop screen would otherwise hide the bottom of every page, where the
// footers are, even with the window maximised). The root page is mounted before the window is first
// shown, so the first frame already holds it.
#pragma once

#include <QSize>
#include <QWidget>

class QScreen;

namespace velmora {

class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{1200, 800};

    explicit AppWindow(QWidget* parent = nullptr);

    // The minimum for a screen whose available area leaves `room` for the window's inside.
    static QSize minimumSizeFor(const QSize& room);

    // Puts the root page into the window, then shows the window sized and focused.
    void open(QWidget* root);
    // Shows the window (restoring it when minimised), raises it and gives it the focus.
    void bringToFront();
    // Ends the program the way closing `window` does (a close held by the window's watchers waits with
    // it); with no window shown, the program quits at once. What the system's end requests do.
    static void endLikeClose(QWidget* window);
    QWidget* root() const { return _root; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The room the current screen leaves for the window's inside: its available area less the frame.
    QSize room() const;
    void followScreen(QScreen* screen);
    void fitToScreen();

    QWidget* _root = nullptr;
    QScreen* _followed = nullptr;
};

}  // namespace velmora
