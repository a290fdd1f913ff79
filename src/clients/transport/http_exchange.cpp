// One HTTP/1.1 exchange over a socket the exchange reads itself, with a bounded read buffer.
#include "clients/transport/http_exchange.h"

#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <utility>

#include "clients/transport/rest_api_client.h"
#include "core/platform/idle_connection.h"

namespace velmora {

namespace {

// Bytes read from the socket at a time, and the most of the request queued in the socket at a time.
constexpr qint64 kPiece = 64 * 1024;
constexpr qint64 kWriteSlice = 256 * 1024;

// Loopback hosts directly; any other through the first of the system's proxies that can carry a
// connection (a tunnel), as the network layer does for https. The proxy carries the user and password the
// system's settings give for it, which the socket answers a proxy's 407 with.
QNetworkProxy proxyFor(const QUrl& url) {
    if (RestApiClient::isLoopbackHost(url.host())) return QNetworkProxy(QNetworkProxy::NoProxy);
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url)))
        if (proxy.type() == QNetworkProxy::NoProxy ||
            proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability))
            return proxy;
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The language header the network layer sent: the system locale, then English, then anything.
QByteArray acceptLanguage() {
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C")) return "en,*";
    if (locale.startsWith(QLatin1String("en-"))) return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

// How long a connection may wait for its next request: kIdleLimitMs, or a second less than the idle time
// a "Keep-Alive: timeout=N" field says the server keeps it, so that the server does not close it just as
// a request goes out. Zero or less: not kept.
qint64 idleLimitMs(const QByteArray& keepAlive) {
    qint64 limit = HttpConnectionPool::kIdleLimitMs;
    for (const QByteArray& parameter : keepAlive.split(',')) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "timeout") continue;
        bool ok = false;
        const qint64 seconds = parameter.mid(equals + 1).trimmed().toLongLong(&ok);
        if (ok) limit = std::min(limit, (seconds - 1) * 1000);
    }
    return limit;
}

}  // namespace

HttpExchange::HttpExchange(Request request, std::function<void()> onEnd)
    : _reader(request.maxBodyBytes),
      _onEnd(std::move(onEnd)),
      _onProgress(std::move(request.onProgress)),
      _piece(new char[kPiece]) {
    _reader.setBodySink(request.bodySink);
    _linkLook.setInterval(kLinkLookMs);
    QObject::connect(&_linkLook, &QTimer::timeout, [this] {
        reportProgress();
        if (_ended || _reported.requestTaken >= _reported.requestBytes) _linkLook.stop();
    });
    const QUrl& url = request.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    _head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " +
            url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    auto& headers = request.headers;
    _reuse = request.reuseConnection;
    if (!_reuse && !hasHeader(headers, "Connection"))
        headers.append({QByteArray("Connection"), QByteArray("close")});
    if (!hasHeader(headers, "Content-Length"))
        headers.append({QByteArray("Content-Length"), QByteArray::number(request.body.size())});
    if (!hasHeader(headers, "Accept-Language"))
        headers.append({QByteArray("Accept-Language"), acceptLanguage()});
    if (!hasHeader(headers, "User-Agent"))
        headers.append({QByteArray("User-Agent"), QByteArray("Mozilla/5.0")});
    for (const auto& [name, value] : headers) _head += name + ": " + value + "\r\n";
    _head += "\r\n";
    _body = std::move(request.body);

    const quint16 port = quint16(url.port(tls ? 443 : 80));
    _destination = {url.scheme().toLower(), url.host().toLower(), port, proxyFor(url)};
    HttpConnectionPool* const pool = _reuse ? HttpConnectionPool::forThisThread() : nullptr;
    if (QTcpSocket* const kept = pool ? pool->take(_destination) : nullptr) {
        _socket = kept;
        connectSignals();
        _connected = true;
        writeMore();
        return;
    }

    QSslSocket* secure = nullptr;
    if (tls) {
        secure = new QSslSocket;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        secure->setSslConfiguration(configuration);
        _socket = secure;
    } else {
        _socket = new QTcpSocket;
    }
    // While this much waits unread, the socket reads nothing more from the system.
    _socket->setReadBufferSize(kSocketBuffer);
    _socket->setProxy(_destination.proxy);

    auto onConnected = [this] {
        // Small requests go out at once, as the network layer sent them.
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _connected = true;
        writeMore();
    };
    if (secure)
        _connections.push_back(QObject::connect(secure, &QSslSocket::encrypted, secure, onConnected));
    else
        _connections.push_back(QObject::connect(_socket, &QTcpSocket::connected, _socket, onConnected));
    connectSignals();

    if (secure)
        secure->connectToHostEncrypted(url.host(), port);
    else
        _socket->connectToHost(url.host(), port);
}

void HttpExchange::connectSignals() {
    _connections.push_back(QObject::connect(_socket, &QTcpSocket::bytesWritten, _socket, [this](qint64) {
        if (!_ended) reportProgress();
        writeMore();
    }));
    // Over TLS the request reaches the system as encrypted bytes, after the socket took them in clear.
    if (auto* secure = qobject_cast<QSslSocket*>(_socket))
        _connections.push_back(
            QObject::connect(secure, &QSslSocket::encryptedBytesWritten, secure, [this](qint64) {
                if (!_ended) reportProgress();
            }));
    _connections.push_back(QObject::connect(_socket, &QTcpSocket::readyRead, _socket, [this] {
        if (!readAvailable()) finish();
    }));
    _connections.push_back(
        QObject::connect(_socket, &QTcpSocket::disconnected, _socket, [this] { connectionEnded(); }));
    _connections.push_back(QObject::connect(_socket, &QTcpSocket::errorOccurred, _socket,
                                            [this](QAbstractSocket::SocketError) { connectionEnded(); }));
}

HttpExchange::~HttpExchange() {
    for (const auto& connection : _connections) QObject::disconnect(connection);
    if (!_socket) return;
    if (!_ended) dropConnection();
    // Later: the exchange may end inside one of the socket's own signals.
    _socket->deleteLater();
}

void HttpExchange::giveUp() {
    if (_ended) return;
    _ended = true;
    _linkLook.stop();
    if (_socket) dropConnection();
}

void HttpExchange::dropConnection() {
    const qint64 total = _head.size() + _body.size();
    qint64 held = _socket->bytesToWrite();
    if (const auto* secure = qobject_cast<const QSslSocket*>(_socket))
        held += secure->encryptedBytesToWrite();
    // What the program still holds is never handed over; what the system holds unsent is dropped when the
    // connection resets. Only a request that left whole may still arrive whole.
    const qintptr descriptor = _socket->socketDescriptor();
    const std::optional<qint64> unsent = platform::unsentBytes(descriptor);
    const bool reset = platform::resetOnClose(descriptor);
    _requestMayArrive = _sent >= total && held == 0 && !(reset && unsent.value_or(0) > 0);
    _socket->abort();
}

void HttpExchange::writeMore() {
    if (!_connected || _ended) return;
    const qint64 total = _head.size() + _body.size();
    if (_sent == 0 && _onProgress) {
        _linkCounted = platform::unacknowledgedBytes(_socket->socketDescriptor()).has_value();
        // Where the system does not say what it holds, the most it may hold is kept small instead: with
        // its own send buffer (several MB once it grows) a slow link would take many seconds before the
        // socket reports bytes written, and a call that waits while bytes move would end while sending.
        if (!_linkCounted && _body.size() > kSocketBuffer)
            _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(kSocketBuffer));
        if (_linkCounted) _linkLook.start();
    }
    while (_sent < total && _socket->bytesToWrite() < kWriteSlice) {
        const bool inHead = _sent < _head.size();
        const QByteArray& part = inHead ? _head : _body;
        const qint64 from = inHead ? _sent : _sent - _head.size();
        const qint64 count = std::min(kWriteSlice, part.size() - from);
        const qint64 written = _socket->write(part.constData() + from, count);
        if (written <= 0) return;
        _sent += written;
    }
}

bool HttpExchange::readAvailable() {
    if (_ended) return false;
    bool moved = false;
    while (_reader.status() == HttpAnswerReader::Status::reading && _socket->bytesAvailable() > 0) {
        const qint64 got = _socket->read(_piece.get(), kPiece);
        if (got <= 0) break;
        _reader.feed(_piece.get(), got);
        _received += got;
        moved = true;
    }
    if (moved) reportProgress();
    return _reader.status() == HttpAnswerReader::Status::reading;
}

HttpExchange::Progress HttpExchange::progress() const {
    Progress progress;
    progress.requestBytes = _head.size() + _body.size();
    qint64 waiting = 0;
    if (_socket) {
        waiting = _socket->bytesToWrite();
        if (const auto* secure = qobject_cast<const QSslSocket*>(_socket))
            waiting += secure->encryptedBytesToWrite();
        // What the system holds of what it was handed: not yet taken by the link (none once it no longer
        // holds the connection). A kept-alive connection's earlier request was acknowledged before its
        // answer came.
        if (_linkCounted && !_ended)
            waiting += platform::unacknowledgedBytes(_socket->socketDescriptor()).value_or(0);
    }
    progress.requestTaken = std::clamp<qint64>(_sent - waiting, 0, progress.requestBytes);
    // Not all of it while the socket or the system still holds some.
    if (waiting > 0 && progress.requestTaken == progress.requestBytes) --progress.requestTaken;
    progress.answerBytes = _received;
    progress.answerDeclared = _reader.declaredBodyBytes();
    return progress;
}

void HttpExchange::refreshProgress() {
    if (!_ended) reportProgress();
}

void HttpExchange::reportProgress() {
    if (!_onProgress) return;
    const Progress now = progress();
    if (now == _reported) return;
    _reported = now;
    _onProgress(now);
}

void HttpExchange::connectionEnded() {
    if (_ended) return;
    // What arrived before the end is still in the socket.
    if (readAvailable()) {
        _reader.endOfStream();
        // A connection that failed (refused, reset, TLS) says why; one the server closed says nothing.
        if (_reader.status() != HttpAnswerReader::Status::complete &&
            _socket->error() != QAbstractSocket::RemoteHostClosedError)
            _error = _socket->errorString();
        _proxyRefused = _socket->error() == QAbstractSocket::ProxyAuthenticationRequiredError;
    }
    finish();
}

void HttpExchange::finish() {
    if (_ended) return;
    // What the link took by the end. Of a connection the system no longer holds (dropped, reset), all
    // that was handed over counts as taken: it may have reached the peer.
    reportProgress();
    _ended = true;
    _linkLook.stop();
    if (_error.isEmpty() && _reader.status() != HttpAnswerReader::Status::complete)
        _error = QString::fromUtf8(_reader.problem());
    // A connection not kept ends with its answer: nothing more is read or sent. Without a whole answer
    // what the system still holds of the request is dropped.
    if (!keepConnection()) {
        if (_reader.status() == HttpAnswerReader::Status::complete)
            _socket->abort();
        else
            dropConnection();
    }
    _onEnd();
}

bool HttpExchange::keepConnection() {
    if (!_reuse || !_reader.leavesConnectionOpen()) return false;
    // The whole request went out (a server may answer before it has read it all) and nothing is unread.
    if (_sent < _head.size() + _body.size() || _socket->bytesToWrite() > 0) return false;
    if (_socket->state() != QAbstractSocket::ConnectedState || _socket->bytesAvailable() > 0) return false;
    if (const auto* secure = qobject_cast<QSslSocket*>(_socket);
        secure && (secure->encryptedBytesToWrite() > 0 || secure->encryptedBytesAvailable() > 0))
        return false;
    const qint64 limit = idleLimitMs(_reader.header("Keep-Alive"));
    HttpConnectionPool* const pool = limit > 0 ? HttpConnectionPool::forThisThread() : nullptr;
    if (!pool) return false;
    for (const auto& connection : _connections) QObject::disconnect(connection);
    _connections.clear();
    pool->put(_destination, std::exchange(_socket, nullptr), limit);
    return true;
}

}  // namespace velmora
