// The desktop rig: a private Xvfb per test process and real input through XTest.
#include "support/desktop_rig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/test_env.h"

// Xlib last: its macros (None, Bool, Status, KeyPress...) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmora::test {

namespace {

// Gives a test process an X server of its own and drives the program through it with input the
// server itself sends out. startDisplay() forks Xvfb, sets the environment Qt reads and opens a
// second connection beside Qt's, on which pointer, wheel and key input is faked. chooseScreenFor()
// has to come before it, and the QApplication after it. sync() brings both connections and the
// event loop level after each action. On this base restAt() and hoverSweep() count the events a
// resting pointer causes, and walkTabs() compares screen pictures with and without the focus.
Display* xDisplay(void* x) {
    return static_cast<Display*>(x);
}

// The pixels of `box` that differ between two images of the same size by more than a little (so that
// anti-aliasing noise does not count).
int changedPixels(const QImage& a, const QImage& b, QRect box) {
    // Clipped to both images, so pixel() is never asked for a place outside; a null image leaves
    // an empty box and the result 0.
    box &= a.rect() & b.rect();
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The three channel differences are added up: a grey that shifts by 13 gives 39 and
            // does not count, one that shifts by 14 gives 42 and does.
            const int d = qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            if (d > 40) ++changed;
        }
    return changed;
}

// Decides by signs whether a widget reacts to the mouse: first the usual input classes, then a
// cursor, a tooltip, tracking or hover, and last the focus policy.
bool takesMouse(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return true;
    // The attribute is set only on the widget that was given the cursor. cursor() alone would also
    // report one inherited from a parent and make plain children into targets.
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() != Qt::ArrowCursor) return true;
    if (!w->toolTip().isEmpty() || w->hasMouseTracking() || w->testAttribute(Qt::WA_Hover)) return true;
    // StrongFocus and WheelFocus contain the ClickFocus bit; TabFocus alone does not.
    return (w->focusPolicy() & Qt::ClickFocus) != 0;
}

// Gives 0 for a key without a mapping, which press() reports as a test failure.
unsigned long keysymFor(Qt::Key key) {
    switch (key) {
        case Qt::Key_Tab:
            return XK_Tab;
        case Qt::Key_Backtab:
            // The same key as Tab; press() adds the Shift that makes it go backwards.
            return XK_Tab;
        case Qt::Key_Return:
            return XK_Return;
        case Qt::Key_Enter:
            return XK_KP_Enter;
        case Qt::Key_Escape:
            return XK_Escape;
        case Qt::Key_Space:
            return XK_space;
        case Qt::Key_Left:
            return XK_Left;
        case Qt::Key_Right:
            return XK_Right;
        case Qt::Key_Up:
            return XK_Up;
        case Qt::Key_Down:
            return XK_Down;
        case Qt::Key_Home:
            return XK_Home;
        case Qt::Key_End:
            return XK_End;
        case Qt::Key_PageUp:
            return XK_Prior;
        case Qt::Key_PageDown:
            return XK_Next;
        case Qt::Key_Backspace:
            return XK_BackSpace;
        case Qt::Key_Delete:
            return XK_Delete;
        default:
            break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return XK_F1 + (key - Qt::Key_F1);
    // The keysyms run in sequence, so Key_C gives XK_a + 2. Letters map to lower case, and a
    // capital needs Shift from the caller.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + (key - Qt::Key_0);
    return 0;
}

}  // namespace

bool Activity::calm(int maxSettledPaints, int maxSettledChanges, int maxChanges) const {
    // The settled figures cover only the end of the rest, while shows, hides, moves and new
    // widgets are limited over its whole length. Enters and leaves are reported in summary() but
    // never judged.
    return responsive && settledBusiest <= 85 && settledPaints <= maxSettledPaints &&
           settledChanges <= maxSettledChanges && shows + hides + moves + made <= maxChanges;
}

QString Activity::summary() const {
    // Each arg() fills the lowest marker still open, so the calls have to keep the order of the
    // numbers.
    return QStringLiteral(
               "%1 ms: %2 paints (most: %3 x%4), %5 shows, %6 hides, %7 moves, %8 made, "
               "%9 enters, %10 leaves; last second: %11 paints (most x%12), %13 changes%14")
        .arg(ms)
        .arg(paints)
        .arg(busiest)
        .arg(busiestPaints)
        .arg(shows)
        .arg(hides)
        .arg(moves)
        .arg(made)
        .arg(enters)
        .arg(leaves)
        .arg(settledPaints)
        .arg(settledBusiest)
        .arg(settledChanges)
        .arg(responsive ? QString() : QStringLiteral(", NOT responsive"));
}

ActivityCounter::ActivityCounter() {
    // A filter on the application sees the events of every widget in its thread. Several counters
    // can run at once, as in restAt().
    qApp->installEventFilter(this);
    _clock.start();
}

ActivityCounter::~ActivityCounter() {
    qApp->removeEventFilter(this);
}

void ActivityCounter::reset() {
    _counts = Activity();
    _paintsBy.clear();
    _names.clear();
    _clock.restart();
}

Activity ActivityCounter::counts() const {
    // Works on a copy and finds the busiest widget at the time of asking, so the count goes on and
    // can be read again. On a tie the first one met stays.
    Activity result = _counts;
    result.ms = int(_clock.elapsed());
    for (auto it = _paintsBy.cbegin(); it != _paintsBy.cend(); ++it)
        if (it.value() > result.busiestPaints) {
            result.busiestPaints = it.value();
            result.busiest = _names.value(it.key());
        }
    return result;
}

bool ActivityCounter::eventFilter(QObject* watched, QEvent* event) {
    // Leaves out the QWindow objects behind the widgets, whose own show and move events would be
    // counted as well.
    if (!watched->isWidgetType()) return false;
    switch (event->type()) {
        case QEvent::Paint:
            ++_counts.paints;
            // The name is taken at the first paint, while the widget surely exists; counts() then
            // uses the pointer only as a key and never follows it.
            if (++_paintsBy[watched] == 1)
                _names.insert(watched, DesktopRig::describe(static_cast<QWidget*>(watched)));
            break;
        case QEvent::Show:
            ++_counts.shows;
            break;
        case QEvent::Hide:
            ++_counts.hides;
            break;
        case QEvent::Move:
            ++_counts.moves;
            break;
        // Qt polishes a widget once, before it is first shown, so this counts newly made widgets.
        case QEvent::Polish:
            ++_counts.made;
            break;
        case QEvent::Enter:
            ++_counts.enters;
            break;
        case QEvent::Leave:
            ++_counts.leaves;
            break;
        default:
            break;
    }
    // Lets the event go on to its widget and to any other counter.
    return false;
}

bool FocusStop::marked() const {
    // A 1 px ring round a 20 x 20 box changes some 80 pixels; a caret alone some 15.
    return changedPixels >= 24;
}

DesktopRig& DesktopRig::instance() {
    static DesktopRig rig;
    return rig;
}

// On failure sets *error, which must not be null, and returns false. It runs before the
// QApplication is made, because Qt chooses its platform and display from the environment at that
// moment.
bool DesktopRig::startDisplay(QString* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = QStringLiteral("pipe: %1").arg(strerror(errno));
        return false;
    }
    // Only the reading end closes on exec. The writing end has to stay open in the server, which
    // reports its display number through it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Taken before the fork, so that the child can tell whether its parent is still the same.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = QStringLiteral("fork: %1").arg(strerror(errno));
        return false;
    }
    if (pid == 0) {
        // The server dies with the test process, however that ends (a crash included).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal works only for a parent that dies after the prctl call. A parent
        // already gone shows in a changed parent id, and the child ends itself.
        if (getppid() != parent) _exit(1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        // Width, height and colour depth as Xvfb takes them, such as "1600x1000x24".
        const std::string screen =
            std::to_string(_screenPixels.width()) + 'x' + std::to_string(_screenPixels.height()) + "x24";
        // With -displayfd the server picks a free display number itself, so test processes running
        // side by side do not collide.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-dpi", "96", static_cast<char*>(nullptr));
        // Reached only when the exec failed. _exit skips the exit handlers and buffered output
        // copied from the test process.
        _exit(127);
    }
    // With the parent's copy closed, a server that dies early ends the pipe; the read below then
    // stops at once and does not wait for the timeout.
    close(fds[1]);
    _serverPid = pid;
    // The server writes its display number once it takes connections.
    QByteArray number;
    pollfd wanted{fds[0], POLLIN, 0};
    // Reads byte by byte up to the line end; the 20 seconds apply to each wait for a byte. "99"
    // and a line end become the display ":99" below.
    while (!number.endsWith('\n') && poll(&wanted, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number.append(c);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        *error = QStringLiteral("Xvfb did not start (is it installed? scripts/setup installs it)");
        // Also collects the child process, whether it is still running or has already ended.
        stopDisplay();
        return false;
    }
    _display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", _display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Leaves no Wayland session of the desktop in the environment, so the private X display is the
    // only one on offer.
    qunsetenv("WAYLAND_DISPLAY");
    Display* x = XOpenDisplay(_display.toLatin1().constData());
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!x || !XTestQueryExtension(x, &event, &errorBase, &major, &minor)) {
        *error = QStringLiteral("no XTest on %1").arg(_display);
        if (x) XCloseDisplay(x);
        stopDisplay();
        return false;
    }
    // Set only once XTest is known to be there: the input and query methods take a null _x as
    // having no display.
    _x = x;
    return true;
}

void DesktopRig::stopDisplay() {
    // The connection is closed while the server still runs, since Xlib treats a lost connection as
    // a fatal error.
    if (_x) XCloseDisplay(xDisplay(_x));
    _x = nullptr;
    if (_serverPid > 0) {
        kill(pid_t(_serverPid), SIGTERM);
        // Waits for the server to end, which leaves no zombie process. With the members cleared, a
        // second call does nothing.
        waitpid(pid_t(_serverPid), nullptr, 0);
    }
    _serverPid = 0;
}

void DesktopRig::sync() {
    // The order matters: the server first works off the faked input, then Qt's connection catches
    // up with it, and only then are the events that arrived handled.
    if (_x) XSync(xDisplay(_x), False);
    QGuiApplication::sync();
    QCoreApplication::processEvents();
}

void DesktopRig::wait(int ms) {
    QTest::qWait(ms);
}

void DesktopRig::show(QWidget* window, QSize size) {
    // Remembered for shot(), which takes this window when it is given none.
    _window = window;
    if (size.isValid()) window->resize(size);
    window->move(0, 0);
    window->show();
    window->raise();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 10000)) << describe(window).toStdString();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 10000)) << describe(window).toStdString();
    // The pointer goes to the corner, so that a test starts with nothing hovered unless the window
    // reaches that far.
    parkPointer();
    sync();
}

void DesktopRig::closeLikeTheWindowManager(QWidget* window) {
    if (!_x || !window) return;
    sendCloseLikeTheWindowManager(window);
    sync();
    // Gives the window time to act on the message, which it gets through the event loop.
    wait(100);
}

// Only sends: the event loop does not turn here, so the window has not yet reacted when this
// returns.
void DesktopRig::sendCloseLikeTheWindowManager(QWidget* window) {
    if (!_x || !window) return;
    Display* display = xDisplay(_x);
    // What a window manager sends when its close button is pressed: WM_PROTOCOLS / WM_DELETE_WINDOW.
    XEvent message{};
    message.xclient.type = ClientMessage;
    // A child widget stands for its top-level window, whose native id is used.
    message.xclient.window = static_cast<Window>(window->window()->winId());
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(display, message.xclient.window, False, NoEventMask, &message);
    XFlush(display);
}

namespace {

// The shown top-level windows of the process `pid`, by the process id they carry (_NET_WM_PID), with
// their boxes on the screen in the server's pixels.
std::vector<std::pair<Window, QRect>> topLevelsOf(Display* display, qint64 pid) {
    std::vector<std::pair<Window, QRect>> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are looked at. That is where top-level windows lie as long
    // as no window manager puts them into frames of its own.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &value) != Success)
            continue;
        // Xlib hands over 32-bit items as unsigned long, also where that type has 64 bits. A
        // window without the property gives no items and is passed over.
        const bool ours = value && items == 1 && format == 32 &&
                          static_cast<qint64>(*reinterpret_cast<unsigned long*>(value)) == pid;
        if (value) XFree(value);
        if (ours)
            found.emplace_back(children[i],
                               QRect(attributes.x, attributes.y, attributes.width, attributes.height));
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

// Asks every shown window of another process to close and returns how many were asked, not how
// many did close.
int DesktopRig::closeWindowsOf(qint64 pid) {
    if (!_x) return 0;
    Display* display = xDisplay(_x);
    const auto windows = topLevelsOf(display, pid);
    for (const auto& [window, box] : windows) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &message);
    }
    XFlush(display);
    return int(windows.size());
}

QRect DesktopRig::windowOf(qint64 pid) const {
    if (!_x) return {};
    // The largest area wins, so a small popup or tooltip of the process is not taken for its main
    // window. Without any window the result is empty.
    QRect largest;
    for (const auto& [window, box] : topLevelsOf(xDisplay(_x), pid))
        if (box.width() * box.height() > largest.width() * largest.height()) largest = box;
    // From the server's pixels to Qt's units: 1920 x 1080 at scale 2 becomes 960 x 540.
    return QRect(largest.topLeft() / _scale, largest.size() / _scale);
}

// Reads the size and scale off the test filter, because a process has one display and one scale
// for its whole run. A filter with "AtScale2." gets 960 x 540 units at scale 2, any other 1600 x
// 1000 at scale 1.
void DesktopRig::chooseScreenFor(const QString& filter) {
    const bool scale2 = filter.contains(QLatin1String("AtScale2."));
    _screenPixels = scale2 ? QSize(1920, 1080) : QSize(1600, 1000);
    _scale = scale2 ? 2 : 1;
}

// In Qt's units, not the server's pixels; moveTo() multiplies the result back.
QPoint DesktopRig::pointer() const {
    if (!_x) return {};
    Window root, child;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(xDisplay(_x), DefaultRootWindow(xDisplay(_x)), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    return QPoint(rootX, rootY) / _scale;
}

void DesktopRig::moveTo(QPoint global) {
    if (!_x) return;
    // In the server's pixels.
    const QPoint to = global * _scale;
    const QPoint from = pointer() * _scale;
    // The pointer travels in steps, so widgets on the way get their enter, move and leave events
    // as under a real hand.
    constexpr int steps = 5;
    for (int step = 1; step <= steps; ++step) {
        // Multiplied before it is divided: a way of 100 gives 20, 40, 60, 80 and 100, and the last
        // step lands exactly on the target.
        const QPoint at = from + (to - from) * step / steps;
        // -1 stands for the screen the pointer is on.
        XTestFakeMotionEvent(xDisplay(_x), -1, at.x(), at.y(), 0);
        XSync(xDisplay(_x), False);
        QTest::qWait(step == steps ? 20 : 6);
    }
    sync();
}

void DesktopRig::moveTo(QWidget* widget, QPoint local) {
    if (!widget) {
        ADD_FAILURE() << "moveTo: no widget";
        return;
    }
    // The point (-1, -1) is the marker for the widget's centre, so that very point cannot be aimed
    // at.
    if (local == QPoint(-1, -1)) local = widget->rect().center();
    moveTo(widget->mapToGlobal(local));
}

void DesktopRig::parkPointer() {
    // The last pixel at the bottom right, far from the corner where show() places windows.
    moveTo(QPoint(screenSize().width() - 1, screenSize().height() - 1));
}

void DesktopRig::fakeButton(int button, bool down) {
    if (!_x) return;
    XTestFakeButtonEvent(xDisplay(_x), unsigned(button), down ? True : False, 0);
    XSync(xDisplay(_x), False);
}

static int xButton(Qt::MouseButton button) {
    // X numbers the buttons 1 left, 2 middle, 3 right; any other Qt button is sent as the left
    // one.
    return button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 2 : 1;
}

void DesktopRig::buttonDown(Qt::MouseButton button) {
    fakeButton(xButton(button), true);
    sync();
}

void DesktopRig::buttonUp(Qt::MouseButton button) {
    fakeButton(xButton(button), false);
    sync();
}

void DesktopRig::click(Qt::MouseButton button) {
    fakeButton(xButton(button), true);
    // The event loop turns between press and release, so the pressed state is really handled, and
    // painted, before the release comes.
    QTest::qWait(30);
    fakeButton(xButton(button), false);
    sync();
    QTest::qWait(30);
}

void DesktopRig::click(QWidget* widget, Qt::MouseButton button) {
    if (!widget || !widget->isVisible()) {
        ADD_FAILURE() << "click: no visible widget " << describe(widget).toStdString();
        return;
    }
    moveTo(widget);
    click(button);
}

void DesktopRig::doubleClick(QWidget* widget) {
    moveTo(widget);
    for (int i = 0; i < 2; ++i) {
        fakeButton(1, true);
        fakeButton(1, false);
        // The pause keeps the second click well inside the double-click interval.
        QTest::qWait(40);
    }
    sync();
}

void DesktopRig::wheel(int notches, Qt::KeyboardModifiers modifiers) {
    // X has no wheel event in its core protocol: a notch up is a click of button 4, a notch down
    // one of button 5.
    const int button = notches > 0 ? 4 : 5;
    std::vector<unsigned long> held;
    if (modifiers & Qt::ShiftModifier) held.push_back(XK_Shift_L);
    if (modifiers & Qt::ControlModifier) held.push_back(XK_Control_L);
    for (unsigned long m : held) fakeKey(m, true);
    for (int i = 0; i < qAbs(notches); ++i) {
        fakeButton(button, true);
        fakeButton(button, false);
    }
    // Released in the reverse order of pressing, as in press().
    for (auto it = held.rbegin(); it != held.rend(); ++it) fakeKey(*it, false);
    sync();
    QTest::qWait(30);
}

void DesktopRig::fakeKey(unsigned long keysym, bool down) {
    if (!_x) return;
    Display* x = xDisplay(_x);
    // XTest takes the codes of physical keys, so the symbol is looked up in the server's keyboard
    // map; 0 means that no key carries it.
    KeyCode code = XKeysymToKeycode(x, keysym);
    if (code == 0) {
        ADD_FAILURE() << "no key for keysym " << keysym;
        return;
    }
    XTestFakeKeyEvent(x, code, down ? True : False, 0);
    XSync(x, False);
}

void DesktopRig::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const unsigned long sym = keysymFor(key);
    if (!sym) {
        ADD_FAILURE() << "press: no keysym for key " << int(key);
        return;
    }
    if (key == Qt::Key_Backtab) modifiers |= Qt::ShiftModifier;
    std::vector<unsigned long> held;
    if (modifiers & Qt::ShiftModifier) held.push_back(XK_Shift_L);
    if (modifiers & Qt::ControlModifier) held.push_back(XK_Control_L);
    if (modifiers & Qt::AltModifier) held.push_back(XK_Alt_L);
    // The modifiers go down as real keys before the key itself, so the server puts their state
    // into its event.
    for (unsigned long m : held) fakeKey(m, true);
    fakeKey(sym, true);
    fakeKey(sym, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) fakeKey(*it, false);
    sync();
    QTest::qWait(30);
}

void DesktopRig::type(const QString& text) {
    if (!_x) return;
    Display* x = xDisplay(_x);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            press(Qt::Key_Return);
            continue;
        }
        // Latin-1 characters are their own keysyms; others are the code point with 0x01000000
        // added, so U+20AC becomes 0x010020AC.
        const unsigned long sym = c.unicode() < 0x100 ? c.unicode() : 0x01000000 | c.unicode();
        const KeyCode code = XKeysymToKeycode(x, sym);
        if (code == 0) {
            ADD_FAILURE() << "type: no key for " << QString(c).toStdString();
            continue;
        }
        // Compares with what the key gives unshifted: "a" matches and needs nothing, while "A"
        // lies on the same key, differs and gets Shift.
        const bool shift = XkbKeycodeToKeysym(x, code, 0, 0) != sym;
        if (shift) fakeKey(XK_Shift_L, true);
        XTestFakeKeyEvent(x, code, True, 0);
        XTestFakeKeyEvent(x, code, False, 0);
        if (shift) fakeKey(XK_Shift_L, false);
        XSync(x, False);
        QTest::qWait(4);
    }
    sync();
    QTest::qWait(20);
}

void DesktopRig::touchpadPinch(QWidget* widget, QPoint local, const QList<double>& steps) {
    // XTest knows no gestures, so these events go straight to the Qt window, past the server. The
    // device is made once and kept for the whole process.
    static QPointingDevice* touchpad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    const QPoint global = widget->mapToGlobal(local);
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, touchpad, 2, inWindow, inWindow, global, value, {});
        QCoreApplication::sendEvent(window, &event);
        QTest::qWait(16);
    };
    send(Qt::BeginNativeGesture, 0);
    // Each value is passed on as one zoom step between the begin and the end of the gesture.
    for (const double step : steps) send(Qt::ZoomNativeGesture, step);
    send(Qt::EndNativeGesture, 0);
    sync();
}

void DesktopRig::touchPinch(QWidget* widget, QPoint a, QPoint b, QPoint a2, QPoint b2, int steps) {
    static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QWindow* window = widget->window()->windowHandle();
    const auto at = [widget](QPoint p) { return widget->mapTo(widget->window(), p); };
    // The sequence sends its points when the temporary ends with the statement, so both fingers
    // arrive in one event.
    QTest::touchEvent(window, screen).press(0, at(a)).press(1, at(b));
    QTest::qWait(16);
    for (int i = 1; i <= steps; ++i) {
        // Finger places in even parts: from 10 to 50 in 4 steps gives 20, 30, 40 and 50, so the
        // last move already lies on the end point.
        const auto between = [i, steps](QPoint from, QPoint to) { return from + (to - from) * i / steps; };
        QTest::touchEvent(window, screen).move(0, at(between(a, a2))).move(1, at(between(b, b2)));
        QTest::qWait(16);
    }
    QTest::touchEvent(window, screen).release(0, at(a2)).release(1, at(b2));
    sync();
}

QStringList DesktopRig::touchSources() const {
    QStringList found;
    if (!_x) return found;
    Display* x = xDisplay(_x);
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(x, "XInputExtension", &opcode, &event, &error)) return found;
    int devices = 0;
    XIDeviceInfo* info = XIQueryDevice(x, XIAllDevices, &devices);
    for (int d = 0; d < devices; ++d)
        for (int c = 0; c < info[d].num_classes; ++c) {
            const int type = info[d].classes[c]->type;
            if (type == XITouchClass || type == XIGestureClass) found << QString::fromLocal8Bit(info[d].name);
        }
    XIFreeDeviceInfo(info);
    // A device may report both touch and gestures, and would otherwise be listed twice.
    found.removeDuplicates();
    return found;
}

QImage DesktopRig::grab(QWidget* window) const {
    // Pending paints are handled first. The picture comes from the screen and not from the widget,
    // so popups and tooltips lying over the window are in it.
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    if (!window) return screen->grabWindow(0).toImage();
    const QRect frame = window->frameGeometry();
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

QString DesktopRig::outputDir() const {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
                              QString::fromLatin1(info->name())
                        : QStringLiteral("desktop");
    // Names of parameterized tests contain slashes, which would make nested folders:
    // "A/Rig.Shows/0" becomes "A_Rig.Shows_0".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return testOutputDir(name);
}

QString DesktopRig::shot(const QString& name, QWidget* window) {
    sync();
    const QString path = outputDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    grab(window ? window : _window.data()).save(path);
    return path;
}

Activity DesktopRig::restAt(QPoint global, int ms) {
    moveTo(global);
    // Starts after the move, so events caused on the way to the point are not counted.
    ActivityCounter counter;
    // The end of the rest is counted on its own: 3000 ms are split into 2000 and 1000, while a
    // rest of 400 ms is settled time from its start.
    const int settledMs = std::min(1000, ms);
    QTest::qWait(ms - settledMs);
    Activity settled;
    {
        ActivityCounter last;
        QTest::qWait(settledMs);
        settled = last.counts();
    }
    Activity result = counter.counts();
    result.settledPaints = settled.paints;
    result.settledBusiest = settled.busiestPaints;
    result.settledChanges = settled.shows + settled.hides + settled.moves + settled.made;
    bool ran = false;
    QTimer::singleShot(0, qApp, [&ran] { ran = true; });
    result.responsive = QTest::qWaitFor([&] { return ran; }, 1000);
    return result;
}

Activity DesktopRig::rest(QWidget* widget, int ms) {
    if (!widget || !widget->isVisible()) {
        ADD_FAILURE() << "rest: no visible widget " << describe(widget).toStdString();
        return {};
    }
    return restAt(widget->mapToGlobal(widget->rect().center()), ms);
}

std::vector<QWidget*> DesktopRig::mouseTargets(QWidget* window, QWidget* within) {
    std::vector<QWidget*> targets;
    QList<QWidget*> candidates = (within ? within : window)->findChildren<QWidget*>();
    // findChildren leaves out the widget it starts from, so it is added by hand.
    if (within) candidates.prepend(within);
    for (QWidget* w : candidates) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() ||
            w->testAttribute(Qt::WA_TransparentForMouseEvents) || !takesMouse(w))
            continue;
        // The scroll areas' inner parts are reached through their own widgets.
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QPoint centre = w->mapTo(window, w->rect().center());
        if (!window->rect().contains(centre)) continue;
        // The centre must really reach the widget. One covered by a sibling is dropped; one with
        // its own child on top stays, because the child lies inside it.
        QWidget* at = window->childAt(centre);
        if (at != w && !(at && w->isAncestorOf(at))) continue;
        targets.push_back(w);
    }
    return targets;
}

std::vector<DesktopRig::HoverResult> DesktopRig::hoverSweep(QWidget* window, int ms, QWidget* within) {
    // Guarded pointers, because resting on one target may delete or hide another; each is checked
    // again before its turn.
    std::vector<QPointer<QWidget>> targets;
    for (QWidget* w : mouseTargets(window, within)) targets.emplace_back(w);
    std::vector<HoverResult> results;
    for (const QPointer<QWidget>& target : targets) {
        if (!target || !target->isVisible() || target->window() != window) continue;
        // Taken before the rest, which the widget may not survive.
        const QString name = describe(target);
        results.push_back({name, rest(target, ms)});
    }
    parkPointer();
    return results;
}

std::vector<FocusStop> DesktopRig::walkTabs(QWidget* window, int maxStops, const QString& prefix) {
    parkPointer();
    std::vector<FocusStop> stops;
    QSet<QWidget*> seen;
    // The walk starts from a focus the keyboard gave: one that a click gave shows no mark by design.
    if (!QApplication::focusWidget()) {
        press(Qt::Key_Tab);
    } else {
        // One step on and one back returns to the same widget, now with the focus given by the
        // keyboard.
        press(Qt::Key_Tab);
        press(Qt::Key_Backtab);
    }
    for (int i = 0; i < maxStops; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // The walk ends when the focus comes round to a widget already visited, when nothing has
        // it, or after maxStops.
        if (!focus || seen.contains(focus)) break;
        seen.insert(focus);
        wait(60);
        const QImage focused = grab(window);
        FocusStop stop;
        stop.widget = focus;
        stop.name = describe(focus);
        // Grown by 4 on each side, so that a ring drawn outside the widget counts too.
        stop.box = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4);
        // Pictures are numbered from 1 with two digits: the prefix "login" gives
        // "login-tab-01.png" first.
        if (!prefix.isEmpty())
            focused.save(outputDir() +
                         QStringLiteral("/%1-tab-%2.png").arg(prefix).arg(i + 1, 2, 10, QLatin1Char('0')));
        // The same place without the focus anywhere in the window.
        focus->clearFocus();
        wait(60);
        stop.changedPixels = changedPixels(focused, grab(window), stop.box);
        stops.push_back(stop);
        // The focus is put back before the next Tab, so that the walk goes on from this widget.
        focus->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
    }
    return stops;
}

// Class, object name and the first label found, cut to 40 characters, such as QPushButton#ok
// "Sign". Null is allowed, so failure messages can pass a missing widget.
QString DesktopRig::describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("(none)");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += QLatin1Char('#') + widget->objectName();
    QString label;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) label = button->text();
    if (label.isEmpty()) label = widget->property("text").toString();
    if (label.isEmpty()) label = widget->toolTip();
    if (label.isEmpty()) label = widget->accessibleName();
    if (!label.isEmpty()) text += QStringLiteral(" \"") + label.left(40) + QLatin1Char('"');
    return text;
}

}  // namespace velmora::test
