// One HTTP exchange through the thread's network access manager, read with a bounded buffer.
#include "clients/transport/http_exchange.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "clients/transport/rest_api_client.h"

namespace velmora {

namespace {

// The smallest buffer a body of unknown size starts with.
constexpr qint64 kFirstBodyBuffer = 64 * 1024;

// Loopback hosts directly (the local simulator); any other through the system's proxies, which carry the
// credentials the system holds for them.
class ServiceProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (RestApiClient::isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// The manager of the calling thread, made at its first exchange. The window's thread's goes with the
// application; any other thread's when that thread finishes.
QNetworkAccessManager& threadManager() {
    thread_local QPointer<QNetworkAccessManager> manager;
    if (manager) return *manager;
    auto* made = new QNetworkAccessManager;
    made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    made->setProxyFactory(new ServiceProxyFactory);
    QThread* const thread = QThread::currentThread();
    QCoreApplication* const application = QCoreApplication::instance();
    if (application && application->thread() == thread)
        made->setParent(application);
    else
        QObject::connect(thread, &QThread::finished, made, &QObject::deleteLater, Qt::DirectConnection);
    manager = made;
    return *made;
}

// The request's body, readable once from the start: the network layer sends a request again after a
// dropped connection only when it can rewind the body, and it cannot rewind this one, so a POST reaches
// the server at most once per call.
class OnceBody : public QIODevice {
public:
    explicit OnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), _bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return _bytes.size() - _at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, _bytes.size() - _at);
        std::memcpy(data, _bytes.constData() + _at, static_cast<size_t>(count));
        _at += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _at = 0;
};

// A field name is a token: no spaces, controls or separators ("Content-Length :" is no field).
bool isToken(const QByteArray& name) {
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && kSeparators.find(c) == std::string_view::npos;
    });
}

// What the head says of the body's framing, checked beyond what the network layer checks: a transfer
// coding other than chunked, or Content-Length values that are not all the same number, make the answer
// one the program does not read. `declared` receives the length (-1 when none is given).
bool isSoundFraming(const QList<QNetworkReply::RawHeaderPair>& fields, qint64* declared) {
    *declared = -1;
    for (const auto& [name, value] : fields) {
        if (!isToken(name)) return false;
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            if (value.trimmed().compare("chunked", Qt::CaseInsensitive) != 0) return false;
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& part : value.split(',')) {
                const QByteArray digits = part.trimmed();
                if (digits.isEmpty() || digits.size() > 18 ||
                    !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return false;
                const qint64 length = digits.toLongLong();
                if (*declared >= 0 && *declared != length) return false;
                *declared = length;
            }
        }
    }
    return true;
}

// A reason phrase holds tabs, spaces and visible characters only.
bool isCleanReason(const QByteArray& reason) {
    return std::all_of(reason.begin(), reason.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

// A failure that still says which status the server answered: an HTTP error status, not one of the
// connection, proxy or protocol.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

}  // namespace

HttpExchange::HttpExchange(Request request, std::function<void()> onEnd)
    : _limit(request.maxBodyBytes), _onEnd(std::move(onEnd)) {
    QNetworkRequest call(request.url);
    for (const auto& [name, value] : request.headers) call.setRawHeader(name, value);
    call.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only: an HTTP/2 answer has no reason phrase, which failure messages carry.
    call.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    call.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    call.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    call.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    call.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    call.setSslConfiguration(tls);

    call.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    // Streamed from the body as it is, not copied into a buffer the network layer could rewind.
    call.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkAccessManager& manager = threadManager();
    auto* body = new OnceBody(std::move(request.body), nullptr);
    _reply = manager.post(call, body);
    body->setParent(_reply);
    // Set before the request starts (it starts from the event loop): the network layer reads no more
    // than this ahead of what the exchange took.
    _reply->setReadBufferSize(kReadBuffer);
    QNetworkReply* const reply = _reply;
    _connections.push_back(
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { readHead(); }));
    _connections.push_back(
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { readAvailable(); }));
    _connections.push_back(
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] { replyFinished(); }));
}

HttpExchange::~HttpExchange() {
    for (const auto& connection : _connections) QObject::disconnect(connection);
    if (!_reply) return;
    if (!_reply->isFinished()) _reply->abort();
    // Later: the exchange may end inside one of the reply's own signals.
    _reply->deleteLater();
}

void HttpExchange::readHead() {
    if (_headRead || _status != Status::reading || !_reply) return;
    const QVariant code = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return;
    _headRead = true;
    _statusCode = code.toInt();
    _reason = _reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (!isCleanReason(_reason))
        return end(Status::failed, QStringLiteral("a control byte in the status line"));
    if (_statusCode < 200) return end(Status::failed, QStringLiteral("an interim status as the answer"));
    if (!isSoundFraming(_reply->rawHeaderPairs(), &_declared))
        return end(Status::failed, QStringLiteral("the answer's framing is malformed"));
    if (_declared > _limit) return end(Status::tooLarge, QStringLiteral("the declared body passes the cap"));
    if (_declared > 0) _body.reserve(_declared);
}

void HttpExchange::readAvailable() {
    readHead();
    while (_status == Status::reading && _reply) {
        const qint64 available = _reply->bytesAvailable();
        if (available <= 0) return;
        const qint64 needed = _body.size() + available;
        if (needed > _limit) return end(Status::tooLarge, QStringLiteral("the body passes the cap"));
        // A body of unknown size grows by doubling, never past the cap (large buffers grow by remapping
        // their pages, not by copying them).
        if (needed > _body.capacity())
            _body.reserve(
                std::max(needed, std::min(_limit, std::max<qint64>(_body.capacity() * 2, kFirstBodyBuffer))));
        const qsizetype at = _body.size();
        _body.resize(needed);
        const qint64 got = _reply->read(_body.data() + at, available);
        _body.resize(at + std::max<qint64>(got, 0));
        if (got <= 0) return;
    }
}

void HttpExchange::replyFinished() {
    readAvailable();
    if (_status != Status::reading || !_reply) return;
    const QNetworkReply::NetworkError error = _reply->error();
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) {
        _proxyRefused = true;
        return end(Status::failed,
                   QStringLiteral("the proxy asks for credentials the program does not hold"));
    }
    if (error == QNetworkReply::NoError && _headRead) {
        // A body shorter than it said was cut, however the network layer ended it.
        if (_declared >= 0 && _body.size() != _declared && _statusCode != 204 && _statusCode != 304)
            return end(Status::failed, QStringLiteral("the answer ended before its declared length"));
        return end(Status::complete);
    }
    // An error status stands even when its body was cut: it is the answer the server gave.
    if (_headRead && (isHttpStatusError(error) || _statusCode < 200 || _statusCode > 299))
        return end(Status::complete);
    end(Status::failed, _reply->errorString());
}

void HttpExchange::end(Status status, const QString& error) {
    if (_status != Status::reading) return;
    _status = status;
    _error = error;
    if (status != Status::complete) _body = QByteArray();
    for (const auto& connection : _connections) QObject::disconnect(connection);
    _connections.clear();
    // Nothing more is read or sent for a refused answer.
    if (_reply && !_reply->isFinished()) _reply->abort();
    _onEnd();
}

}  // namespace velmora
