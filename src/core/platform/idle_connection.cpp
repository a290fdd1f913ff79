// A look at an idle socket's receive queue through the system's sockets.
#include "core/platform/idle_connection.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>

#include <cerrno>
#endif

namespace velmora::platform {

IdleConnection peekIdleConnection(qintptr descriptor) {
    if (descriptor < 0) return IdleConnection::ended;
    char byte = 0;
#ifdef Q_OS_WIN
    const int got = ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK);
    if (got > 0) return IdleConnection::hasBytes;
    if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return IdleConnection::quiet;
    return IdleConnection::ended;
#else
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got > 0) return IdleConnection::hasBytes;
        if (got == 0) return IdleConnection::ended;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? IdleConnection::quiet : IdleConnection::ended;
    }
#endif
}

}  // namespace velmora::platform
