// One HTTP request and its answer through Qt's network access manager: one manager per thread that makes
// exchanges, so calls to the same server share its kept-alive connections; loopback hosts are reached
// directly, every other host through the system's proxy (with the credentials the system holds for it).
//
// The answer is read as it arrives, on the thread that made the exchange, from a reply whose read buffer
// holds at most kReadBuffer bytes: while that much waits unread, the network layer reads nothing more from
// the connection, so a server that writes faster than the answer is read cannot make the program hold
// more than the answer's cap plus that buffer. An answer that declares or brings more than its cap is
// aborted at once. The request goes out once: a dropped connection is a failed exchange, never a second
// request; redirects are not followed; TLS certificates are always verified.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class QNetworkReply;

namespace velmora {

class HttpExchange {
public:
    static constexpr qint64 kReadBuffer = 256 * 1024;

    struct Request {
        QUrl url;  // http or https, with a host
        // Sent as they are; the network layer adds Host, Content-Length, User-Agent and Accept-Language.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;  // POSTed
        qint64 maxBodyBytes = 0;
    };

    enum class Status {
        reading,   // the answer is still arriving
        complete,  // an answer came whole (with any status)
        tooLarge,  // the answer declared or brought more than the cap
        failed,    // no usable answer: connection, proxy, TLS or framing failure, or a cut answer
    };

    // Sends at once. `onEnd` is called once, when the answer was read whole, refused or failed; it is
    // the last thing the exchange does in that turn, so it may destroy the exchange.
    HttpExchange(Request request, std::function<void()> onEnd);
    // Aborts the request when the exchange has not ended.
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    Status status() const { return _status; }
    // The answer's status; 0 when no answer came (or with `failed`, where a partial one is no answer).
    int statusCode() const { return _status == Status::failed ? 0 : _statusCode; }
    QString reasonPhrase() const { return QString::fromUtf8(_reason); }
    QByteArray takeBody() { return std::move(_body); }
    // Why the exchange failed (connection, proxy, TLS or answer format), for logs; never holds a body.
    QString errorString() const { return _error; }
    // Whether the answer declared its length (else its end was its connection's end or its last chunk).
    bool lengthDeclared() const { return _declared >= 0; }
    // A proxy on the way asked for credentials the program does not hold (it answered 407).
    bool proxyRefused() const { return _proxyRefused; }

private:
    void readHead();
    void readAvailable();
    void replyFinished();
    void end(Status status, const QString& error = QString());

    qint64 _limit;
    std::function<void()> _onEnd;
    QPointer<QNetworkReply> _reply;
    Status _status = Status::reading;
    bool _headRead = false;
    int _statusCode = 0;
    QByteArray _reason;
    qint64 _declared = -1;  // the answer's Content-Length, -1 when it gives none
    QByteArray _body;
    QString _error;
    bool _proxyRefused = false;
    std::vector<QMetaObject::Connection> _connections;
};

}  // namespace velmora
