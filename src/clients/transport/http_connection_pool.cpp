// The calling thread's kept-alive HTTP connections.
#include "clients/transport/http_connection_pool.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <utility>

#include "core/platform/idle_connection.h"
#include "core/utils/clock.h"

namespace velmora {

namespace {

thread_local std::unique_ptr<HttpConnectionPool> t_pool;

void endThisThreadsPool() {
    t_pool.reset();
}

// Whether an idle connection can carry a request now: still connected, nothing unread in the socket
// (or, over TLS, in its encrypted stream), and nothing waiting in the system, where a close or reset the
// event loop has not handled yet shows too.
bool idleAndClean(QTcpSocket* socket) {
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0) return false;
    if (const auto* secure = qobject_cast<QSslSocket*>(socket);
        secure && (!secure->isEncrypted() || secure->encryptedBytesAvailable() > 0))
        return false;
    return platform::peekIdleConnection(socket->socketDescriptor()) == platform::IdleConnection::quiet;
}

}  // namespace

HttpConnectionPool* HttpConnectionPool::forThisThread() {
    if (t_pool) return t_pool.get();
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) return nullptr;
    t_pool.reset(new HttpConnectionPool);
    QThread* const thread = QThread::currentThread();
    if (thread == application->thread()) {
        // Freed as the application object goes, while everything its sockets lean on is still there.
        qAddPostRoutine(&endThisThreadsPool);
    } else {
        // Called on the ending thread itself (a direct connection), before its event dispatcher goes.
        t_pool->_threadEnd = QObject::connect(thread, &QThread::finished, &endThisThreadsPool);
    }
    return t_pool.get();
}

HttpConnectionPool::~HttpConnectionPool() {
    QObject::disconnect(_threadEnd);
    // Connections closed earlier and not yet deleted are the pool's children and go with it.
    while (!_idle.empty()) {
        QTcpSocket* const socket = release(_idle.size() - 1);
        socket->abort();
        delete socket;
    }
}

bool HttpConnectionPool::expired(const Idle& idle) const {
    const Clock& clock = Clock::instance();
    if (idle.clock != &clock) return true;
    const qint64 idleMs = clock.nowMs() - idle.sinceMs;
    return idleMs < 0 || idleMs >= idle.limitMs;
}

QTcpSocket* HttpConnectionPool::take(const Destination& destination) {
    for (std::size_t index = _idle.size(); index-- > 0;) {
        if (!(_idle[index].destination == destination)) continue;
        if (expired(_idle[index]) || !idleAndClean(_idle[index].socket)) {
            close(index);
            continue;
        }
        return release(index);
    }
    return nullptr;
}

void HttpConnectionPool::put(const Destination& destination, QTcpSocket* socket, qint64 idleLimitMs) {
    int sameDestination = 0;
    for (std::size_t index = _idle.size(); index-- > 0;) {
        if (expired(_idle[index])) {
            close(index);
        } else if (_idle[index].destination == destination && ++sameDestination >= kIdlePerDestination) {
            close(index);
        }
    }
    socket->setParent(this);
    Idle idle;
    idle.destination = destination;
    idle.socket = socket;
    idle.clock = &Clock::instance();
    idle.sinceMs = idle.clock->nowMs();
    idle.limitMs = idleLimitMs;
    // Whatever the server does with a connection nobody reads ends it.
    const auto end = [this, socket] {
        for (std::size_t index = 0; index < _idle.size(); ++index)
            if (_idle[index].socket == socket) return close(index);
    };
    idle.watch.push_back(QObject::connect(socket, &QTcpSocket::readyRead, this, end));
    idle.watch.push_back(QObject::connect(socket, &QTcpSocket::disconnected, this, end));
    idle.watch.push_back(QObject::connect(socket, &QTcpSocket::errorOccurred, this, end));
    _idle.push_back(std::move(idle));
}

QTcpSocket* HttpConnectionPool::release(std::size_t index) {
    Idle idle = std::move(_idle[index]);
    _idle.erase(_idle.begin() + static_cast<std::ptrdiff_t>(index));
    for (const auto& connection : idle.watch) QObject::disconnect(connection);
    idle.socket->setParent(nullptr);
    return idle.socket;
}

void HttpConnectionPool::close(std::size_t index) {
    QTcpSocket* const socket = release(index);
    socket->abort();
    // Later: this may run inside one of the socket's own signals (its end, or the answer that just gave
    // it back). The pool's child until then, so that the pool's end frees it if the event loop does not.
    socket->setParent(this);
    socket->deleteLater();
}

}  // namespace velmora
