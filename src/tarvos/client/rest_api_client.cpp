// The HTTP transport of the remote clients over QNetworkAccessManager.
#include "tarvos/client/rest_api_client.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <coroutine>
#include <exception>
#include <memory>

#include "helpers/utils/clock.h"
#include "tarvos/client/wire_json.h"

namespace velmora {

namespace {

// The system's proxies, except for loopback hosts, which are always reached directly.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (RestApiClient::isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

QNetworkAccessManager& network() {
    // One manager for the application thread, kept for the life of the program.
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager;
        m->setProxyFactory(new LoopbackDirectProxyFactory);
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *manager;
}

// Upper bound on how long an abandoned request (its caller timed out) may linger on the network.
constexpr int kAbandonedTransferTimeoutMs = 120000;

}  // namespace

// The deadline of one call: a timer on the program's clock, and the coroutine currently waiting for
// either the deadline or its answer.
struct CallDeadline {
    std::unique_ptr<ClockTimer> timer;
    qint64 timeoutMs = 0;
    bool expired = false;
    std::coroutine_handle<> waiting;

    void wake() {
        if (!waiting) return;
        auto handle = waiting;
        waiting = {};
        handle.resume();
    }
};

// One HTTP exchange in flight. It lives in the frame of the waiting coroutine; when that frame ends
// before the answer (time-out), the reply is left to finish on its own and then deleted.
struct RestApiClient::Exchange {
    QNetworkReply* reply = nullptr;
    CallDeadline* deadline = nullptr;
    bool finished = false;
    QMetaObject::Connection connection;

    Exchange(QNetworkReply* r, CallDeadline* d) : reply(r), deadline(d) {
        connection = QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
            finished = true;
            deadline->wake();
        });
    }
    ~Exchange() {
        QObject::disconnect(connection);
        if (finished)
            reply->deleteLater();
        else
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
};

namespace {

// Trivial awaiter (GCC 12 mishandles non-trivial temporaries in co_await expressions).
struct ExchangeAwaiter {
    bool* finished;
    CallDeadline* deadline;
    bool await_ready() const noexcept { return *finished || deadline->expired; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { deadline->waiting = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

nlohmann::ordered_json RestResult::jsonObject() const {
    return wire::parseObject(body);
}

QString RestResult::toString() const {
    return QStringLiteral("HTTP %1 %2 (%3 bytes)").arg(statusCode).arg(reasonPhrase).arg(body.size());
}

RestTransportError::RestTransportError(bool hasResponse, int statusCode, QString reasonPhrase, QString detail)
    : std::runtime_error(hasResponse
                             ? QStringLiteral("HTTP %1 %2").arg(statusCode).arg(reasonPhrase).toStdString()
                             : std::string("NO.RESPONSE")),
      _hasResponse(hasResponse),
      _statusCode(statusCode),
      _reasonPhrase(std::move(reasonPhrase)),
      _detail(std::move(detail)) {}

QString RestTransportError::message() const {
    return _hasResponse ? _reasonPhrase : QStringLiteral("NO.RESPONSE");
}

RestTimeoutError::RestTimeoutError(qint64 timeoutMs)
    : std::runtime_error("no answer within " + std::to_string(timeoutMs) + " ms"), _timeoutMs(timeoutMs) {}

RestApiClient::RestApiClient(const QString& baseUri) {
    QString why;
    if (!isAllowedServiceAddress(baseUri, &why))
        throw RestAddressError(
            QStringLiteral("service address refused (%1): %2").arg(why, baseUri).toStdString());
    _baseUri = baseUri;
    while (_baseUri.endsWith(QLatin1Char('/'))) _baseUri.chop(1);
}

bool RestApiClient::isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool RestApiClient::isAllowedServiceAddress(const QString& address, QString* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = QString::fromLatin1(reason);
        return false;
    };
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) return refuse("not a valid address");
    if (url.isRelative()) return refuse("not an absolute address");
    if (url.host().isEmpty()) return refuse("no host");
    if (!url.userInfo().isEmpty()) return refuse("credentials in the address");
    if (url.hasQuery() || url.hasFragment()) return refuse("query or fragment in a base address");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host())) return true;
        return refuse("http is accepted only for loopback hosts");
    }
    return refuse("not an https address");
}

std::optional<QString> RestApiClient::encodePathSegment(const QString& value) {
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String("..")) return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QCoro::Task<RestResult> RestApiClient::post(QString path, QByteArray body,
                                            std::chrono::milliseconds timeout) {
    CallDeadline deadline;
    deadline.timeoutMs = timeout.count();
    deadline.timer = Clock::instance().createTimer();
    CallDeadline* const d = &deadline;
    deadline.timer->onTimeout = [d] {
        d->expired = true;
        d->wake();
    };
    deadline.timer->start(deadline.timeoutMs, false);

    const bool withToken = _tokens && !_tokens->accessToken.isEmpty();
    // co_await is not allowed inside a handler: the handlers only record the failure.
    std::exception_ptr failure;
    bool refusedToken = false;
    std::optional<RestResult> result;
    try {
        auto first = send(path, body, withToken, d);
        result = co_await std::move(first);
    } catch (const RestTransportError& e) {
        failure = std::current_exception();
        refusedToken = withToken && e.statusCode() == 401;
    } catch (...) {
        failure = std::current_exception();
    }
    if (result) co_return *result;
    if (!refusedToken) std::rethrow_exception(failure);
    const std::exception_ptr unauthorized = failure;
    // A refused bearer token: refresh once and repeat once.
    auto refresh = refreshTokens(d);
    const bool refreshed = co_await std::move(refresh);
    if (!refreshed) std::rethrow_exception(unauthorized);
    auto again = send(path, body, true, d);
    RestResult repeated = co_await std::move(again);
    co_return repeated;
}

QCoro::Task<RestResult> RestApiClient::send(QString path, QByteArray body, bool withToken,
                                            CallDeadline* deadline) {
    if (!path.startsWith(QLatin1Char('/'))) throw RestAddressError("an operation path must begin with '/'");
    const QUrl url(_baseUri + path, QUrl::StrictMode);
    if (!url.isValid()) throw RestAddressError(("not a valid address: " + path).toStdString());
    if (deadline->expired) throw RestTimeoutError(deadline->timeoutMs);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kAbandonedTransferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (withToken && _tokens)
        request.setRawHeader("Authorization", "Bearer " + _tokens->accessToken.toUtf8());

    Exchange exchange(network().post(request, body), deadline);
    co_await ExchangeAwaiter{&exchange.finished, deadline};
    if (!exchange.finished) throw RestTimeoutError(deadline->timeoutMs);

    QNetworkReply* reply = exchange.reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No answer came: refused or dropped connection, TLS failure, unknown host.
        throw RestTransportError(false, 0, QString(), reply->errorString());
    }
    RestResult result;
    result.statusCode = status.toInt();
    result.reasonPhrase =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    if (result.statusCode < 200 || result.statusCode > 299)
        throw RestTransportError(true, result.statusCode, result.reasonPhrase, reply->errorString());
    result.body = reply->readAll();
    co_return result;
}

QCoro::Task<bool> RestApiClient::refreshTokens(CallDeadline* deadline) {
    if (!_tokens) co_return false;
    nlohmann::ordered_json body;
    body["accessToken"] = _tokens->accessToken.toStdString();
    body["refreshToken"] = _tokens->refreshToken.toStdString();
    std::optional<BearerTokens> renewed;
    std::exception_ptr timedOut;
    try {
        auto call =
            send(QString::fromLatin1(kRefreshPath), QByteArray::fromStdString(body.dump()), true, deadline);
        const RestResult result = co_await std::move(call);
        const auto answer = result.jsonObject();
        const auto access = wire::optText(answer, "accessToken");
        if (access && !access->isEmpty())
            renewed =
                BearerTokens{*access, wire::optText(answer, "refreshToken").value_or(_tokens->refreshToken)};
    } catch (const RestTimeoutError&) {
        timedOut = std::current_exception();
    } catch (const std::exception&) {
        renewed.reset();
    }
    if (timedOut) std::rethrow_exception(timedOut);
    if (!renewed) co_return false;
    _tokens = renewed;
    if (onTokensRefreshed) onTokensRefreshed(*_tokens);
    co_return true;
}

}  // namespace velmora
