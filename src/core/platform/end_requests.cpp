// The system's requests to end the program, handed to the application thread.
#include "core/platform/end_requests.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#endif

namespace velmora::platform {
namespace {

#ifdef Q_OS_WIN
// Runs on a thread the system makes for it: the request is posted to the application thread.
BOOL WINAPI onConsoleControl(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            QMetaObject::invokeMethod(&EndRequests::instance(), &EndRequests::requested,
                                      Qt::QueuedConnection);
            return TRUE;
        default:
            return FALSE;
    }
}
#else
// The signal handler only writes one byte to this socket; the application thread reads it.
int g_signalSocket[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSocket[0], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

EndRequests& EndRequests::instance() {
    static EndRequests* requests = new EndRequests;  // kept until the program ends
    return *requests;
}

void EndRequests::listen() {
    if (_listening) return;
    _listening = true;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) return;
    // The handler never waits: a full socket drops the byte, and one byte already there says enough.
    ::fcntl(g_signalSocket[0], F_SETFL, ::fcntl(g_signalSocket[0], F_GETFL) | O_NONBLOCK);
    _notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::recv(g_signalSocket[1], bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
        }
        Q_EMIT requested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
#endif
}

}  // namespace velmora::platform
