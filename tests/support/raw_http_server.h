// A tiny HTTP/1.1 server for transport tests: each request is answered by a scripted reply (status line,
// headers, body), after an optional delay, or the connection is dropped; a reply can also stream a body
// made as it goes (long, endless, or trickling), or the connection kept open or reset after it. Records what
// it received and counts connections.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace velmora::test {

// Ends a connection with a reset (RST) instead of an orderly close: the peer sees "connection reset".
inline void resetConnection(QAbstractSocket* socket) {
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor != -1) {
        const linger immediately{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char*>(&immediately), sizeof immediately);
    }
    socket->abort();
}

struct RawRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
};

// A JSON answer of exactly `size` bytes: `head`, which ends inside an open text, that text filled with "A",
// and `tail`, which closes it.
inline QByteArray paddedJson(qint64 size, const QByteArray& head, const QByteArray& tail) {
    return head + QByteArray(size - head.size() - tail.size(), 'A') + tail;
}

struct RawReply {
    QByteArray raw;  // full answer bytes; empty with `drop` closes the connection
    int delayMs = 0;
    bool drop = false;
    // After `raw` the connection stays open for the next request (a kept-alive connection), or is reset
    // (RST, not a close) this many milliseconds later.
    bool keepOpen = false;
    int resetAfterMs = -1;
    // After `raw`, a body of `streamBytes` bytes made as it is sent (-1: without end): as fast as the
    // client takes it, or one byte every `trickleMs`.
    qint64 streamBytes = 0;
    int trickleMs = 0;
    // A 200 answer whose body is streamed; its Content-Length is declared only when `declared`.
    static RawReply stream(qint64 bytes, bool declared) {
        RawReply r;
        r.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (declared) r.raw += "Content-Length: " + QByteArray::number(bytes) + "\r\n";
        r.raw += "Connection: close\r\n\r\n";
        r.streamBytes = bytes;
        return r;
    }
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
    int connections = 0;
    // Connections the client closed (or aborted) before the server was done with them.
    int closedByClient = 0;

    RawHttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    if (!_closing.contains(socket)) ++closedByClient;
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    // Writes `bytes` on every connection the server still holds.
    void writeToConnections(const QByteArray& bytes) {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(bytes);
                socket->flush();
            }
    }
    // Ends every connection the server still holds, at once: closed, or reset.
    void endConnections(bool reset) {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            if (socket->state() != QAbstractSocket::ConnectedState) continue;
            _closing.insert(socket);
            if (reset)
                resetConnection(socket);
            else
                socket->disconnectFromHost();
        }
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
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
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        received.append(request);
        const RawReply reply = handler ? handler(request) : RawReply::json(200, "OK", "{}");
        auto respond = [this, socket, reply] {
            if (reply.drop) {
                _closing.insert(socket);
                socket->abort();
                return;
            }
            socket->write(reply.raw);
            socket->flush();
            if (reply.streamBytes != 0) {
                stream(socket, reply);
                return;
            }
            if (reply.resetAfterMs >= 0) {
                _closing.insert(socket);
                QTimer::singleShot(reply.resetAfterMs, socket, [socket] { resetConnection(socket); });
                return;
            }
            if (reply.keepOpen) return;
            _closing.insert(socket);
            socket->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, respond);
        else
            respond();
    }

    // Writes the streamed body: keeps about 1 MB queued while the client reads, or trickles.
    void stream(QTcpSocket* socket, const RawReply& reply) {
        auto left = std::make_shared<qint64>(reply.streamBytes);
        auto finish = [this, socket] {
            _closing.insert(socket);
            socket->disconnectFromHost();
        };
        if (reply.trickleMs > 0) {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, left, timer, finish] {
                if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
                socket->write(" ");
                if (*left > 0 && --*left == 0) {
                    timer->stop();
                    finish();
                }
            });
            timer->start(reply.trickleMs);
            return;
        }
        auto fill = [socket, left, finish] {
            static const QByteArray chunk(256 * 1024, ' ');
            while (*left != 0 && socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 1024 * 1024) {
                const qint64 size = *left < 0 ? chunk.size() : std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), size);
                if (*left > 0) *left -= size;
            }
            if (*left == 0 && socket->state() == QAbstractSocket::ConnectedState &&
                socket->bytesToWrite() == 0)
                finish();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, fill);
        fill();
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QSet<QTcpSocket*> _closing;
};

}  // namespace velmora::test
