// The kept-alive connections of one thread, so that the calls of a signing run to one service do not
// each open a new connection (and make a new TLS handshake).
//
// A connection comes back here only after an answer read whole to an end its framing gave, on a
// connection its server keeps open (HttpAnswerReader::leavesConnectionOpen), with the whole request
// sent and nothing unread. It waits at most its idle limit (kIdleLimitMs, less when the server says it
// keeps idle connections for a shorter time), at most kIdlePerDestination to one destination. A
// connection is handed out again only for the same destination: scheme, host name (over TLS the name
// its certificate was verified for), port and proxy (a tunnel leads to one destination). Before it is
// handed out it is looked at: one the server closed or reset, or that holds bytes nobody asked for, is
// closed instead, even when the event loop has not yet seen it end. While it waits, anything the server
// does with it (closing it, sending bytes) closes it.
//
// Sockets belong to the thread that made them: each thread has a pool of its own, made on first use,
// and freed with every connection it holds when that thread ends (for the application's thread, as the
// application object goes).
#pragma once

#include <QMetaObject>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <vector>

class QTcpSocket;

namespace velmora {

class Clock;

class HttpConnectionPool : public QObject {
public:
    static constexpr qint64 kIdleLimitMs = 4000;
    static constexpr int kIdlePerDestination = 4;

    struct Destination {
        QString scheme;
        QString host;
        quint16 port = 0;
        QNetworkProxy proxy;
        bool operator==(const Destination& other) const {
            return scheme == other.scheme && host == other.host && port == other.port && proxy == other.proxy;
        }
    };

    // The calling thread's pool; none without an application object (nothing is kept then).
    static HttpConnectionPool* forThisThread();

    ~HttpConnectionPool() override;

    // An open, clean idle connection to `destination`, the most recently used; nullptr when there is
    // none. The caller owns it from then on.
    QTcpSocket* take(const Destination& destination);
    // Keeps `socket`, connected and read to the end of an answer, for at most `idleLimitMs` (measured
    // on the program's clock). The pool owns it from then on.
    void put(const Destination& destination, QTcpSocket* socket, qint64 idleLimitMs);

private:
    HttpConnectionPool() = default;

    struct Idle {
        Destination destination;
        QTcpSocket* socket = nullptr;
        const Clock* clock = nullptr;  // the clock its idle time is measured on
        qint64 sinceMs = 0;
        qint64 limitMs = 0;
        std::vector<QMetaObject::Connection> watch;
    };

    bool expired(const Idle& idle) const;
    // Takes the connection at `index` out of the pool, without closing it.
    QTcpSocket* release(std::size_t index);
    // Closes the connection at `index`.
    void close(std::size_t index);

    std::vector<Idle> _idle;  // oldest first
    QMetaObject::Connection _threadEnd;
};

}  // namespace velmora
