// A server for the benchmarks that answers every request with the same whole answer (head and body), on
// the thread it lives on, then closes the connection. A request is answered once its body has arrived.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace velmora::bench {

// The size of the first request in `seen` (its head and a body of its Content-Length); 0 while it has not
// all arrived.
inline qsizetype wholeRequestSize(const QByteArray& seen) {
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) return 0;
    const QByteArray head = seen.left(end).toLower();
    const qsizetype lengthAt = head.indexOf("content-length:");
    const qsizetype length =
        lengthAt < 0
            ? 0
            : head.mid(lengthAt + 15, head.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
    return seen.size() < end + 4 + length ? 0 : end + 4 + length;
}

class AnswerServer : public QTcpServer {
public:
    explicit AnswerServer(QByteArray answer) : _answer(std::move(answer)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            _request[socket] += socket->readAll();
            if (wholeRequestSize(_request[socket]) == 0) return;
            _request.remove(socket);
            socket->write(_answer);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray _answer;
    QHash<QTcpSocket*, QByteArray> _request;
};

// Starts a server of `answer` listening on a loopback port on `thread` (the thread's end deletes it), so
// the calling thread's measures are the client's alone. Answers the port; 0 when it does not listen.
inline quint16 startAnswerServer(QByteArray answer, QThread& thread) {
    auto* server = new AnswerServer(std::move(answer));
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(QHostAddress::LocalHost, 0) ? server->serverPort() : 0; },
        Qt::BlockingQueuedConnection);
    return port;
}

}  // namespace velmora::bench
