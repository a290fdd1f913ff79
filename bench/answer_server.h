// A server for the benchmarks that answers every request with the same whole answer (head and body), or
// with the answer a function picks for the request, on the thread it lives on, then closes the
// connection. A request is answered once its body has arrived.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>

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
    // Each request (its head and body) answered with what `answerFor` gives for it.
    explicit AnswerServer(std::function<QByteArray(const QByteArray&)> answerFor)
        : _answerFor(std::move(answerFor)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            _request[socket] += socket->readAll();
            if (wholeRequestSize(_request[socket]) == 0) return;
            const QByteArray request = _request.take(socket);
            socket->write(_answerFor ? _answerFor(request) : _answer);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray _answer;
    std::function<QByteArray(const QByteArray&)> _answerFor;
    QHash<QTcpSocket*, QByteArray> _request;
};

// Starts `server` listening on a loopback port on `thread` (the thread's end deletes it), so the calling
// thread's measures are the client's alone. Answers the port; 0 when it does not listen.
inline quint16 startAnswerServer(AnswerServer* server, QThread& thread) {
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(QHostAddress::LocalHost, 0) ? server->serverPort() : 0; },
        Qt::BlockingQueuedConnection);
    return port;
}

// As above, a server of `answer`.
inline quint16 startAnswerServer(QByteArray answer, QThread& thread) {
    return startAnswerServer(new AnswerServer(std::move(answer)), thread);
}

// As above, each request answered with what `answerFor` gives for it (called on the server's thread).
inline quint16 startAnswerServer(std::function<QByteArray(const QByteArray&)> answerFor, QThread& thread) {
    return startAnswerServer(new AnswerServer(std::move(answerFor)), thread);
}

}  // namespace velmora::bench
