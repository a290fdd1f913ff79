// One HTTP/1.1 request and its answer over a connection (QTcpSocket, or QSslSocket for https with the
// program's TLS settings and certificate validation always on), through the system's proxy for every
// host but loopback ones, which are reached directly. A proxy that asks for credentials gets those the
// system's proxy settings hold for it; without any, its 407 fails the exchange (proxyRefused).
//
// The connection is a kept-alive one of the thread's HttpConnectionPool to the same destination when
// there is one, else a new one. It goes back to the pool when the answer leaves it fit for another
// request (read whole to an end its framing gave, the whole request sent, nothing more read); an exchange
// that fails, is refused at the cap, or ends before its answer (a deadline, the program's end) closes it,
// and resets it where the system allows: what the system still holds of the request is dropped, so that a
// request given up on does not go on leaving at the link's pace and reach the server after its caller was
// told it failed.
//
// The exchange reads the connection itself, on the thread that made it, through a socket read buffer of
// kSocketBuffer bytes: while the answer is not taken nothing more is read from the system, so a server
// that writes faster than the answer is read cannot make the program hold more than the answer's cap
// plus that buffer. The request goes out once: a dropped connection, a kept-alive one included, is a
// failed exchange, never a second request.
//
// The request is counted as the link takes it: what the system has been handed and its peer has not yet
// acknowledged (platform::unacknowledgedBytes) is not counted, since the system takes megabytes at once
// and lets them go at the link's pace. While some of it is held there, an exchange that reports its
// progress looks again every kLinkLookMs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "clients/transport/http_answer_reader.h"
#include "clients/transport/http_connection_pool.h"

class QTcpSocket;

namespace velmora {

class HttpExchange {
public:
    static constexpr qint64 kSocketBuffer = 256 * 1024;
    static constexpr int kLinkLookMs = 200;

    // How far an exchange has gone.
    struct Progress {
        // The request as sent (head and body), and how much of it the link has taken (its peer
        // acknowledged it): what the link has taken is on its way, whatever becomes of the exchange.
        qint64 requestBytes = 0;
        qint64 requestTaken = 0;
        // The answer's bytes read (head included), and the length its head declares for its body (-1
        // until the head was read, or when it declares none).
        qint64 answerBytes = 0;
        qint64 answerDeclared = -1;

        bool operator==(const Progress&) const = default;
    };

    struct Request {
        QUrl url;  // http or https, with a host
        QByteArray method = "POST";
        // Sent after Host; Content-Length, User-Agent and Accept-Language are added when missing.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 maxBodyBytes = 0;
        // Whether the exchange may use a kept-alive connection and keep its own for later ones. Without,
        // the request says "Connection: close" and the connection ends with the answer.
        bool reuseConnection = true;
        // Takes the answer's body as it arrives instead of the exchange holding it (not owned).
        AnswerBodySink* bodySink = nullptr;
        // Called each time the link took bytes of the request or bytes of the answer were read (a caller's
        // deadline that runs while bytes keep moving, a caller that shows the transfer), with the bytes so
        // far. It must not end the exchange.
        std::function<void(const Progress&)> onProgress;
    };

    // Connects and sends at once. `onEnd` is called once, when the answer was read whole, refused or
    // failed; it is the last thing the exchange does in that turn, so it may destroy the exchange.
    HttpExchange(Request request, std::function<void()> onEnd);
    // Gives up when the exchange has not ended.
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    bool ended() const { return _ended; }
    // The reader's verdict; a connection that failed before an answer ended is cutShort.
    HttpAnswerReader::Status status() const { return _reader.status(); }
    int statusCode() const { return _reader.statusCode(); }
    QString reasonPhrase() const { return QString::fromUtf8(_reader.reasonPhrase()); }
    QByteArray takeBody() { return _reader.takeBody(); }
    // Why the exchange failed (connection, proxy, TLS or answer format), for logs; never holds a body.
    QString errorString() const { return _error; }
    // Whether the answer's body ran to the end of the connection (HttpAnswerReader::framedByClose).
    bool framedByClose() const { return _reader.framedByClose(); }
    // A proxy on the way asked for credentials the system does not hold for it (it answered 407).
    bool proxyRefused() const { return _proxyRefused; }
    Progress progress() const;
    // Looks at what the link has taken now and tells the caller when it moved (a deadline about to end
    // the exchange asks first).
    void refreshProgress();
    // Ends an exchange its caller stopped waiting for, as a failed one ends: its connection is reset and
    // `onEnd` is not called. Nothing once it ended.
    void giveUp();
    // Whether the request may still reach the server whole, once the exchange ended without its answer read
    // whole (given up, failed): false when part of it never left this machine and never will (the program
    // still held it, or the system held it unsent and dropped it with the reset); true when all of it went
    // out, or the system does not say what it still held.
    bool requestMayArrive() const { return _requestMayArrive; }

private:
    // Tells the caller how far the exchange has gone, when that changed since it was last told.
    void reportProgress();
    // Connects the socket's signals the exchange follows once connected.
    void connectSignals();
    void writeMore();
    // Feeds the reader what the socket holds; true while the answer is still being read.
    bool readAvailable();
    void connectionEnded();
    void finish();
    // Closes the connection for good without sending more of the request (see requestMayArrive).
    void dropConnection();
    // Gives the connection back to the thread's pool when the answer left it fit for another request.
    bool keepConnection();

    HttpAnswerReader _reader;
    std::function<void()> _onEnd;
    std::function<void(const Progress&)> _onProgress;
    QTcpSocket* _socket = nullptr;  // none once given back to the pool
    HttpConnectionPool::Destination _destination;
    bool _reuse = true;
    QByteArray _head;
    QByteArray _body;
    qint64 _sent = 0;      // bytes of head and body handed to the socket
    qint64 _received = 0;  // bytes of the answer read from it
    // Whether the system says what it holds of the request (platform::unacknowledgedBytes); known once
    // connected.
    bool _linkCounted = false;
    // Looks at what the link has taken while some of the request is still held by the system.
    QTimer _linkLook;
    Progress _reported;
    bool _connected = false;
    bool _ended = false;
    bool _proxyRefused = false;
    bool _requestMayArrive = true;
    QString _error;
    std::unique_ptr<char[]> _piece;
    std::vector<QMetaObject::Connection> _connections;
};

}  // namespace velmora
