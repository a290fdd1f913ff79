// A hostile HTTP server on a thread of its own: it answers every request with a 200 whose body never
// ends, written as fast as the connection takes it, until the client closes the connection. Unlike
// raw_http_server.h, which runs on the client's event loop and so can never outrun it, this one shows
// what the client holds while a server floods it.
//
// The body is framed one of five ways: a declared Content-Length (the body then stops at that size), a
// body that ends only when the connection closes, chunks that never end (of 1 MB each, or of one byte
// each), or a body without a length dripped in small pieces every millisecond. `written()` counts the
// bytes after the head (body and chunk framing) the system took from the server: the client holds at
// most that many.
//
// The server's thread reads only what the server owns with it (Shared, held by both) or by itself (the
// listener, its sockets and their connections' states): never the FloodingHttpServer object, which its
// owner keeps (often on its stack) and which is gone once the destructor returns. Qt's wait for the
// thread's end is invisible to ThreadSanitizer, so what the thread last touched must not be memory the
// owner uses again.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace velmora::test {

class FloodingHttpServer {
public:
    enum class Framing { declaredLength, closeDelimited, chunked, tinyChunks, drip };

    // `declaredLength` is the Content-Length sent with Framing::declaredLength.
    explicit FloodingHttpServer(Framing framing, qint64 declaredLength = 0)
        : _shared(std::make_shared<Shared>(framing, declaredLength)) {
        // The server listens before it moves to its thread: nothing is handed to the thread through its
        // event queue, whose lock the thread sanitizer cannot see.
        _server = new Listener(_shared);
        _port = _server->listen(QHostAddress::LocalHost, 0) ? _server->serverPort() : 0;
        _server->moveToThread(&_thread);
        QObject::connect(&_thread, &QThread::finished, _server, &QObject::deleteLater);
        _thread.start();
    }
    ~FloodingHttpServer() {
        _thread.quit();
        _thread.wait();
    }
    FloodingHttpServer(const FloodingHttpServer&) = delete;
    FloodingHttpServer& operator=(const FloodingHttpServer&) = delete;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    bool listening() const { return _port != 0; }
    // Body bytes the system took so far, over every connection.
    qint64 written() const { return _shared->written.load(); }
    // Connections that ended (closed by the client or failed).
    int ended() const { return _shared->ended.load(); }
    // Starts counting again (between runs of a benchmark).
    void resetCounts() {
        _shared->written = 0;
        _shared->ended = 0;
    }

private:
    static constexpr qint64 kBlock = qint64(1) << 20;
    static constexpr qint64 kDrip = 16 * 1024;

    // What both threads use: the framing, set before the thread starts, and the counts, atomic. Held by the
    // server and by its listener, so it lives until both are done with it.
    struct Shared {
        Shared(Framing f, qint64 d) : framing(f), declared(d) {}
        const Framing framing;
        const qint64 declared;
        std::atomic<qint64> written{0};
        std::atomic<int> ended{0};
    };

    class Listener : public QTcpServer {
    public:
        explicit Listener(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}
        // A connection the client keeps open (a whole answer's) ends here, while its handlers can still
        // reach the listener. It is not counted: the owner is waiting for this thread's end.
        ~Listener() override {
            _closing = true;
            for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) socket->abort();
        }

    protected:
        void incomingConnection(qintptr descriptor) override {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            auto* state = new Connection;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] {
                const QByteArray incoming = socket->readAll();
                if (state->answering) return;
                state->request += incoming;
                if (!state->request.contains("\r\n\r\n")) return;
                state->answering = true;
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                switch (_shared->framing) {
                    case Framing::declaredLength:
                        head += "Content-Length: " + QByteArray::number(_shared->declared) + "\r\n";
                        state->bodyLeft = _shared->declared;
                        break;
                    case Framing::closeDelimited:
                    case Framing::drip:
                        head += "Connection: close\r\n";
                        break;
                    case Framing::chunked:
                    case Framing::tinyChunks:
                        head += "Transfer-Encoding: chunked\r\n";
                        break;
                }
                head += "\r\n";
                state->headLeft = head.size();
                socket->write(head);
                pump(socket, state);
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, state](qint64 n) {
                const qint64 head = std::min(n, state->headLeft);
                state->headLeft -= head;
                _shared->written += n - head;
                pump(socket, state);
            });
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket, state] {
                if (!_closing) ++_shared->ended;
                delete state;
                socket->deleteLater();
            });
        }

    private:
        // What one connection has seen and still has to send.
        struct Connection {
            QByteArray request;
            bool answering = false;
            qint64 headLeft = 0;   // bytes of the head not yet taken by the system
            qint64 bodyLeft = -1;  // -1: endless
            bool dripping = false;
        };

        // Keeps one block waiting in the socket, so the system is never short of bytes to send; or drips.
        void pump(QTcpSocket* socket, Connection* state) {
            if (socket->state() != QAbstractSocket::ConnectedState || !state->answering) return;
            if (_shared->framing == Framing::drip) {
                if (state->dripping) return;
                state->dripping = true;
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] {
                    if (socket->state() == QAbstractSocket::ConnectedState) socket->write(block(kDrip));
                });
                timer->start(1);
                return;
            }
            if (_shared->framing == Framing::tinyChunks) {
                // Chunks of one byte each: six bytes on the wire per byte of body.
                static const QByteArray tiny = QByteArray("1\r\nA\r\n").repeated(kBlock / 6);
                while (socket->bytesToWrite() < kBlock) socket->write(tiny);
                return;
            }
            while (socket->bytesToWrite() < kBlock && state->bodyLeft != 0) {
                const qint64 size = state->bodyLeft < 0 ? kBlock : std::min(kBlock, state->bodyLeft);
                if (state->bodyLeft > 0) state->bodyLeft -= size;
                if (_shared->framing == Framing::chunked) {
                    socket->write(QByteArray::number(size, 16) + "\r\n");
                    socket->write(block(size));
                    socket->write("\r\n");
                } else {
                    socket->write(block(size));
                }
            }
        }
        static QByteArray block(qint64 size) {
            static const QByteArray full(kBlock, 'A');
            return size == kBlock ? full : full.left(size);
        }

        const std::shared_ptr<Shared> _shared;
        bool _closing = false;
    };

    const std::shared_ptr<Shared> _shared;
    QThread _thread;
    Listener* _server = nullptr;
    quint16 _port = 0;
};

}  // namespace velmora::test
