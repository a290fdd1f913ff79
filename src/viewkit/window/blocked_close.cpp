// The close of a window blocked by a modal dialog, heard from the window manager.
#include "viewkit/window/blocked_close.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#ifdef VELMORA_HAS_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace velmora {
namespace {

#ifdef VELMORA_HAS_XCB
// Hears the window manager's request to close a window while a modal dialog blocks it, and hands
// it to a callback. The constructor looks up the two X11 atoms that identify such a request and
// installs the application-wide filter only when both exist. The filter then compares each native
// event with them and schedules the callback. Built without VELMORA_HAS_XCB, the filter lets every
// event through.
quint32 atom(xcb_connection_t* connection, const char* name) {
    // The 1 asks only for an existing atom, so a name nobody has registered yields 0, just as a
    // failed reply does.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}
#endif

}  // namespace

BlockedCloseWatcher::BlockedCloseWatcher(QWidget* window, std::function<void()> onClose)
    : _window(window), _onClose(std::move(onClose)) {
#ifdef VELMORA_HAS_XCB
    if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        x11 && x11->connection()) {
        _protocols = atom(x11->connection(), "WM_PROTOCOLS");
        _deleteWindow = atom(x11->connection(), "WM_DELETE_WINDOW");
    }
#endif
    if (_protocols && _deleteWindow) QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedCloseWatcher::~BlockedCloseWatcher() {
    // The application object may already be gone when the watcher is destroyed.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseWatcher::blocked() const {
    const QWindow* modal = QGuiApplication::modalWindow();
    // A window that is itself the active modal one does not count as blocked.
    return _window && modal && modal != _window->windowHandle();
}

bool BlockedCloseWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef VELMORA_HAS_XCB
    // The handle is checked before winId() below, which would otherwise create a native window.
    if (eventType != "xcb_generic_event_t" || !_window || !_window->windowHandle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as close requests are: 161 & 0x7f gives 33,
    // the client message code.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->window != static_cast<xcb_window_t>(_window->winId()) || client->format != 32 ||
        client->type != _protocols || client->data.data32[0] != _deleteWindow || !blocked())
        return false;
    // Answered after the event: the close may show a notice or close the window.
    QTimer::singleShot(0, _window, [onClose = _onClose] { onClose(); });
    // Taking the event keeps Qt from handling the same request; an unblocked window's close was
    // passed on above.
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

}  // namespace velmora
