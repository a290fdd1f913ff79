// The desktop rig: real widgets in the test process on a private X server (Xvfb, the xcb platform),
// driven with real input through the server's XTest extension, so the window system itself sends the
// enter, leave, hover, focus and key events a person's pointer and keyboard make.
//
// Use: a test folder added with velmora_desktop_test(<folder> <libraries...>) in tests/CMakeLists.txt gets
// the rig's own main (support/desktop_main.cpp), which starts a fresh Xvfb for the test process before the
// QApplication and stops it at exit; CTest runs each test case as its own process, so rig tests run in
// parallel, each with its own pointer. In a test:
//
//     test::DesktopRig& rig = test::DesktopRig::instance();
//     rig.show(&window, QSize(1200, 800));          // top-left at (0, 0), exposed and active
//     rig.click(button);                            // pointer glides to its centre, left button
//     rig.type("mario.rossi"); rig.press(Qt::Key_Tab);
//     const test::Activity a = rig.rest(field);     // rests 1.5 s on it, counting paints and shows
//     EXPECT_TRUE(a.calm()) << a.summary();
//     rig.shot("03-field");                         // build/test-output/<Suite>.<Test>/03-field.png
//
// Every call returns once the server has taken the input and Qt has delivered the events it caused.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

namespace velmora::test {

// What the widgets did over a span of time: paint events, shows and hides, moves, widgets polished for
// the first time (made), enter and leave events. A hover change repaints a few widgets; a loop that hides,
// re-creates or moves widgets under the pointer shows thousands.
struct Activity {
    int paints = 0;
    int shows = 0;
    int hides = 0;
    int moves = 0;
    int made = 0;
    int enters = 0;
    int leaves = 0;
    int ms = 0;
    // The event loop ran a zero timer within a second after the span.
    bool responsive = true;
    // The widget with the most paint events, and their number.
    QString busiest;
    int busiestPaints = 0;
    // The last second of a rest, once a hover's own change (a menu or a tooltip that opens) is over: its
    // paints, its busiest widget's paints and its shows, hides, moves and makes together.
    int settledPaints = 0;
    int settledBusiest = 0;
    int settledChanges = 0;

    // Bounded: in the last second no widget painted more often than a 60 Hz animation does, at most
    // `maxSettledPaints` paint events and `maxSettledChanges` shows, hides, moves and makes; over the whole
    // span at most `maxChanges` of those (one menu that opens makes some dozens); and the loop still
    // responsive. A loop that hides, shows or makes widgets under the pointer goes on and fails.
    bool calm(int maxSettledPaints = 1000, int maxSettledChanges = 10, int maxChanges = 300) const;
    QString summary() const;
};

// Counts the events of an Activity for the whole application while it lives (or between start and
// stop).
class ActivityCounter : public QObject {
public:
    ActivityCounter();
    ~ActivityCounter() override;
    void reset();
    Activity counts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Activity _counts;
    QHash<QObject*, int> _paintsBy;
    QHash<QObject*, QString> _names;
    QElapsedTimer _clock;
};

// One stop of a Tab walk: the focused widget, its box in window coordinates, and how many pixels of its
// box (grown by 4 px) differ between the image with the focus on it and the image with no focus in the
// window.
struct FocusStop {
    QPointer<QWidget> widget;
    QString name;
    QRect box;
    int changedPixels = 0;
    // Visibly marked: the focus changed at least a ring's worth of pixels around the widget.
    bool marked() const;
};

class DesktopRig {
public:
    static DesktopRig& instance();

    // The screen of the tests chosen by a GoogleTest filter (from the rig's main, before the server
    // starts): a filter that names a suite ending in "AtScale2" gets a 1920 x 1080 screen with the
    // program's scale factor 2 (960 x 540 logical pixels, a high-density laptop screen); any other filter
    // 1600 x 1000 at scale 1.
    void chooseScreenFor(const QString& filter);
    int scale() const { return _scale; }
    // Starts Xvfb (from the rig's main, before the QApplication): sets DISPLAY and QT_QPA_PLATFORM=xcb.
    // Returns false with a reason when no server could be started.
    bool startDisplay(QString* error);
    // Stops the server this process started.
    void stopDisplay();
    QString display() const { return _display; }
    // In logical pixels.
    QSize screenSize() const { return _screenPixels / _scale; }

    // Shows `window` as a top-level window at (0, 0) with `size` (its own size when empty), raises and
    // activates it, waits until it is exposed and active, and parks the pointer outside it.
    void show(QWidget* window, QSize size = {});

    // The pointer glides to `global` (in screen coordinates) in a few steps, as a hand moves it.
    void moveTo(QPoint global);
    // To `local` in `widget` (its centre when not given).
    void moveTo(QWidget* widget, QPoint local = QPoint(-1, -1));
    // Out of every window: the bottom-right corner of the screen.
    void parkPointer();
    // In logical pixels.
    QPoint pointer() const;
    // Presses and releases a mouse button where the pointer is, or on the widget's centre.
    void click(Qt::MouseButton button = Qt::LeftButton);
    void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);
    void doubleClick(QWidget* widget);
    void buttonDown(Qt::MouseButton button = Qt::LeftButton);
    void buttonUp(Qt::MouseButton button = Qt::LeftButton);
    // Turns the wheel: positive is away from the user (scrolls up), with the modifiers held (Ctrl: a
    // zoom).
    void wheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Presses and releases a named key (Qt::Key_Tab, Key_Backtab for Shift+Tab, Key_Return, Key_Enter
    // for the keypad's Enter, Key_Escape, Key_Space, the arrows, Home, End, PageUp/Down, Backspace,
    // Delete, F1-F12) with the modifiers held.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types text key by key (Shift where a character needs it).
    void type(const QString& text);

    // Pinches. XTest makes no touch or gesture input, and the rig's server has no touch screen or touchpad
    // (touchSources() lists what it has), so these hand Qt's own pinch events to the real xcb window of
    // `widget`, which delivers them down to the widget under the fingers as it does a device's:
    // A touchpad's pinch at `local` in `widget`: a native begin, one zoom gesture per step (each a change
    // of scale: 0.25 is a quarter more) and an end.
    void touchpadPinch(QWidget* widget, QPoint local, const QList<double>& steps);
    // Two fingers on a touch screen, through Qt's touch input: pressed at `a` and `b` in `widget`, moved
    // in `steps` even steps to `a2` and `b2`, lifted.
    void touchPinch(QWidget* widget, QPoint a, QPoint b, QPoint a2, QPoint b2, int steps = 8);
    // The server's input devices that report touches or touchpad gestures (XInput 2.2 touch and 2.4
    // gesture classes), by name; empty when it has none.
    QStringList touchSources() const;

    // Asks the window to close as a window manager's close button does (the rig's server has no window
    // manager): the WM_DELETE_WINDOW message of the window's WM_PROTOCOLS.
    void closeLikeTheWindowManager(QWidget* window);
    // The same message, sent and flushed to the server without waiting for Qt to take it: it reaches the
    // program at its next turn of the event loop (from inside an event handler, say).
    void sendCloseLikeTheWindowManager(QWidget* window);
    // The same message to every shown top-level window of another process on the rig's screen (a program
    // the test started), found by the process id its windows carry (_NET_WM_PID). The number of windows
    // it went to.
    int closeWindowsOf(qint64 pid);
    // The largest shown top-level window of that process on the screen, in logical pixels; empty when it
    // shows none.
    QRect windowOf(qint64 pid) const;

    // Lets the program run for `ms` milliseconds.
    void wait(int ms);
    // Waits until Qt has delivered every event the server holds for it.
    void sync();

    // The screen as the server shows it (tooltips and popups included), cut to `window`'s frame when
    // given.
    QImage grab(QWidget* window = nullptr) const;
    // build/test-output/<Suite>.<Test>/ of the running test, made.
    QString outputDir() const;
    // Saves grab(window) as <outputDir>/<name>.png (the last window shown when none is given); returns the
    // path.
    QString shot(const QString& name, QWidget* window = nullptr);

    // Rests the pointer on the centre of `widget` (or at `global`) for `ms` and counts what happened.
    Activity rest(QWidget* widget, int ms = 1500);
    Activity restAt(QPoint global, int ms = 1500);

    // The visible, enabled widgets of `window` that take the mouse (buttons, fields, sliders, widgets with
    // a hand cursor, a tooltip, hover or mouse tracking) whose centre is not covered by another widget; only
    // those inside `within` (itself included) when given.
    static std::vector<QWidget*> mouseTargets(QWidget* window, QWidget* within = nullptr);
    // Rests on each of mouseTargets(window) in turn; the result's entries pair a target's name with what
    // happened. A target that went away meanwhile is skipped.
    struct HoverResult {
        QString name;
        Activity activity;
    };
    std::vector<HoverResult> hoverSweep(QWidget* window, int ms = 1500, QWidget* within = nullptr);

    // Presses Tab from the current focus until the focus comes back to a widget already seen (or
    // `maxStops` presses), with the pointer parked; each stop is saved as <prefix>-tab-NN.png when a
    // prefix is given.
    std::vector<FocusStop> walkTabs(QWidget* window, int maxStops = 60, const QString& prefix = {});

    // A readable name for a widget: class, object name, text or tooltip.
    static QString describe(const QWidget* widget);

private:
    DesktopRig() = default;
    void fakeButton(int button, bool down);
    void fakeKey(unsigned long keysym, bool down);

    QString _display;
    QSize _screenPixels{1600, 1000};
    int _scale = 1;
    long _serverPid = 0;
    void* _x = nullptr;  // the rig's own connection to the server (Display*)
    QPointer<QWidget> _window;
};

}  // namespace velmora::test
