// A tiny HTTP/1.1 server for transport tests: each request is answered by a scripted reply (status line,
// headers, body), after an optional delay, or the connection is dropped. Records what it received.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace velmora::test {

// Answers HTTP requests on the loopback address from the test's own event loop. Bytes from a
// socket gather in a buffer kept for that socket until the header block and the declared body are
// complete. The request is then recorded and handed to the handler, whose reply is written at
// once, after a delay, or replaced by an abort. With no handler set, the answer is 200 with an
// empty JSON object.
struct RawRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Names match in any letter case, and the first of several equal headers wins. An absent
    // header and an empty one both give an empty array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
};

struct RawReply {
    QByteArray raw;  // full answer bytes; empty with `drop` closes the connection
    int delayMs = 0;
    bool drop = false;
    static RawReply json(int status, const QByteArray& reason, const QByteArray& body) {
        RawReply r;
        r.raw = "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
        return r;
    }
};

class RawHttpServer : public QObject {
public:
    std::function<RawReply(const RawRequest&)> handler;
    QList<RawRequest> received;

    RawHttpServer() {
        // Port 0 lets the system pick a free port, so port() and base() have a value to give only
        // after this call.
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        // A request may come in several reads; until the blank line is there, the bytes wait in
        // the buffer for the next readyRead.
        if (end < 0) return;
        RawRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray key = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({key, value});
            if (key.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // With the blank line at offset 90 and a Content-Length of 20, 114 bytes are needed.
        // Without that header the length stays 0 and the request ends at the blank line.
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        received.append(request);
        const RawReply reply = handler ? handler(request) : RawReply::json(200, "OK", "{}");
        auto respond = [socket, reply] {
            if (reply.drop) {
                socket->abort();
                return;
            }
            socket->write(reply.raw);
            socket->flush();
            socket->disconnectFromHost();
        };
        // The socket is the timer's context, so a delayed reply is dropped if the socket is
        // destroyed first.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, respond);
        else
            respond();
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace velmora::test
