// What the system holds for a connected socket: a kept-alive connection that nobody reads is looked at
// this way before it carries another request, since the event loop may not yet have seen the peer close
// it; what was written to a socket is counted as the link takes it, not as the program hands it over; and
// a connection the program gives up on is reset, so that the system does not go on sending for it.
#pragma once

#include <QtGlobal>
#include <optional>

namespace velmora::platform {

enum class IdleConnection {
    quiet,     // open, nothing waiting to be read
    hasBytes,  // the peer sent something nobody asked for
    ended,     // the peer closed or reset it, or the socket is not usable
};

// Looks at the socket `descriptor` (non-blocking, as Qt's sockets are) without taking anything from it.
IdleConnection peekIdleConnection(qintptr descriptor);

// The bytes written to the connected TCP socket `descriptor` that its peer has not acknowledged yet: held
// in the system's send queue or on their way. A program hands the system megabytes at once, which then
// leave at the link's pace; this is what it has not yet carried. nullopt when the system does not say.
// On Windows, the bytes sent and not acknowledged (what the system queues before sending them stays
// near what the link carries in a round trip while the program sets no send buffer size).
std::optional<qint64> unacknowledgedBytes(qintptr descriptor);

// The bytes written to the connected TCP socket `descriptor` that the system has not sent at all yet (not
// those on their way): what a reset of the connection drops. nullopt when the system does not say (Linux
// says; Windows does not).
std::optional<qint64> unsentBytes(qintptr descriptor);

// Makes the coming close of the TCP socket `descriptor` reset the connection rather than end it in order
// (a zero linger): what the system still holds to send is dropped, instead of going on at the link's pace
// after the program let the connection go. False when the system refused it.
bool resetOnClose(qintptr descriptor);

}  // namespace velmora::platform
