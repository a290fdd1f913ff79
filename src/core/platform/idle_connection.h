// What the system holds for a connected socket that nobody reads: a kept-alive connection is looked at
// this way before it carries another request, since the event loop may not yet have seen the peer close
// it.
#pragma once

#include <QtGlobal>

namespace velmora::platform {

enum class IdleConnection {
    quiet,     // open, nothing waiting to be read
    hasBytes,  // the peer sent something nobody asked for
    ended,     // the peer closed or reset it, or the socket is not usable
};

// Looks at the socket `descriptor` (non-blocking, as Qt's sockets are) without taking anything from it.
IdleConnection peekIdleConnection(qintptr descriptor);

}  // namespace velmora::platform
