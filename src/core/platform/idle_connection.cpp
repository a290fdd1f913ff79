// A look at a socket's queues through the system's sockets.
#include "core/platform/idle_connection.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>
#else
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#endif

namespace velmora::platform {

// Each function here takes a raw socket descriptor, turns away a negative one, and asks the system
// about it or sets one option on it. Nothing is stored between calls, and the descriptor is
// neither closed nor taken over, so it stays its owner's. The peek reads with MSG_PEEK, which
// leaves the byte in place for the next real read.
IdleConnection peekIdleConnection(qintptr descriptor) {
    if (descriptor < 0) return IdleConnection::ended;
    char byte = 0;
#ifdef Q_OS_WIN
    // No per-call flag keeps this from waiting, unlike MSG_DONTWAIT below, so the socket must
    // already be non-blocking.
    const int got = ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK);
    if (got > 0) return IdleConnection::hasBytes;
    if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return IdleConnection::quiet;
    return IdleConnection::ended;
#else
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got > 0) return IdleConnection::hasBytes;
        if (got == 0) return IdleConnection::ended;
        // A signal cut the call short, which says nothing about the connection, so it is asked
        // again.
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? IdleConnection::quiet : IdleConnection::ended;
    }
#endif
}

std::optional<qint64> unacknowledgedBytes(qintptr descriptor) {
    if (descriptor < 0) return std::nullopt;
#if defined(Q_OS_WIN)
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (::WSAIoctl(static_cast<SOCKET>(descriptor), SIO_TCP_INFO, &version, sizeof version, &info,
                   sizeof info, &returned, nullptr, nullptr) != 0)
        return std::nullopt;
    return qint64(info.BytesInFlight);
#elif defined(Q_OS_LINUX)
    // The send queue: bytes not yet sent and bytes sent but not acknowledged.
    int queued = 0;
    if (::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
    return qint64(queued);
#else
    return std::nullopt;
#endif
}

std::optional<qint64> unsentBytes(qintptr descriptor) {
    if (descriptor < 0) return std::nullopt;
#if defined(Q_OS_LINUX)
    int unsent = 0;
    // Leaves out what is in flight: with 1000 bytes queued and 300 of them sent but
    // unacknowledged, SIOCOUTQ gives 1000 and this gives 700.
    if (::ioctl(static_cast<int>(descriptor), SIOCOUTQNSD, &unsent) != 0 || unsent < 0) return std::nullopt;
    return qint64(unsent);
#else
    return std::nullopt;
#endif
}

bool resetOnClose(qintptr descriptor) {
    if (descriptor < 0) return false;
    linger zero{};
    // Both fields matter: with l_onoff at 0 the zero time is ignored and close sends the rest in
    // the background.
    zero.l_onoff = 1;
    zero.l_linger = 0;
#ifdef Q_OS_WIN
    return ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_LINGER,
                        reinterpret_cast<const char*>(&zero), sizeof zero) == 0;
#else
    return ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &zero, sizeof zero) == 0;
#endif
}

}  // namespace velmora::platform
