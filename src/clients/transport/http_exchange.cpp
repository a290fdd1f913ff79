// One HTTP/1.1 exchange over a socket the exchange reads itself, with a bounded read buffer.
#include "clients/transport/http_exchange.h"

#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "clients/transport/rest_api_client.h"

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

}  // namespace

HttpExchange::HttpExchange(Request request, std::function<void()> onEnd)
    : _reader(request.maxBodyBytes), _onEnd(std::move(onEnd)), _piece(new char[kPiece]) {
    const QUrl& url = request.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    _head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " +
            url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    auto& headers = request.headers;
    if (!hasHeader(headers, "Content-Length"))
        headers.append({QByteArray("Content-Length"), QByteArray::number(request.body.size())});
    if (!hasHeader(headers, "Accept-Language"))
        headers.append({QByteArray("Accept-Language"), acceptLanguage()});
    if (!hasHeader(headers, "User-Agent"))
        headers.append({QByteArray("User-Agent"), QByteArray("Mozilla/5.0")});
    for (const auto& [name, value] : headers) _head += name + ": " + value + "\r\n";
    _head += "\r\n";
    _body = std::move(request.body);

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
    _socket->setProxy(proxyFor(url));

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
    _connections.push_back(
        QObject::connect(_socket, &QTcpSocket::bytesWritten, _socket, [this](qint64) { writeMore(); }));
    _connections.push_back(QObject::connect(_socket, &QTcpSocket::readyRead, _socket, [this] {
        if (!readAvailable()) finish();
    }));
    _connections.push_back(
        QObject::connect(_socket, &QTcpSocket::disconnected, _socket, [this] { connectionEnded(); }));
    _connections.push_back(QObject::connect(_socket, &QTcpSocket::errorOccurred, _socket,
                                            [this](QAbstractSocket::SocketError) { connectionEnded(); }));

    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (secure)
        secure->connectToHostEncrypted(url.host(), port);
    else
        _socket->connectToHost(url.host(), port);
}

HttpExchange::~HttpExchange() {
    for (const auto& connection : _connections) QObject::disconnect(connection);
    if (!_ended) _socket->abort();
    // Later: the exchange may end inside one of the socket's own signals.
    _socket->deleteLater();
}

void HttpExchange::writeMore() {
    if (!_connected || _ended) return;
    const qint64 total = _head.size() + _body.size();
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
    while (_reader.status() == HttpAnswerReader::Status::reading && _socket->bytesAvailable() > 0) {
        const qint64 got = _socket->read(_piece.get(), kPiece);
        if (got <= 0) break;
        _reader.feed(_piece.get(), got);
    }
    return _reader.status() == HttpAnswerReader::Status::reading;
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
    _ended = true;
    if (_error.isEmpty() && _reader.status() != HttpAnswerReader::Status::complete)
        _error = QString::fromUtf8(_reader.problem());
    // The call's connection ends with its answer: nothing more is read or sent.
    _socket->abort();
    _onEnd();
}

}  // namespace velmora
