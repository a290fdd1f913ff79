// The HTTP transport of the remote clients over QNetworkAccessManager.
#include "tarvos/client/rest_api_client.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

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

// A manager of its own for one exchange. Managers keep connections alive and hand them to the next
// request; a request written onto a kept connection that the server has just closed is sent again by the
// network layer, which a body that cannot be read twice turns into a failed call. A manager per call
// keeps every call on a connection of its own.
QNetworkAccessManager* newManager() {
    auto* manager = new QNetworkAccessManager;
    manager->setProxyFactory(new LoopbackDirectProxyFactory);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

// A request body that can be read once. The network layer sends a request again on its own when the
// connection drops before the answer; it must rewind the body for that, and this body refuses, so the
// layer reports a failure instead of a second request.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), _data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _data.size(); }
    bool seek(qint64 position) override {
        if (position < pos()) return false;  // a rewind would send the body a second time
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* out, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, _data.size() - pos());
        if (count <= 0) return 0;
        std::memcpy(out, _data.constData() + pos(), static_cast<size_t>(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _data;
};

RestResult::Parsed parseAnswer(const QByteArray& body) {
    RestResult::Parsed parsed;
    try {
        parsed.value = wire::parseObject(body);
    } catch (const wire::WireFormatError& e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}

}  // namespace

// The deadline of one call: a timer on the program's clock, and the coroutine currently waiting for
// either the deadline or what it waits for.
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

// One HTTP exchange in flight. It lives in the frame of the waiting coroutine and takes the answer's
// bytes as they arrive, up to its cap. When the frame ends before the answer (deadline, or the caller
// is gone), the request is aborted.
struct RestApiClient::Exchange {
    QNetworkAccessManager* manager = nullptr;
    QNetworkReply* reply = nullptr;
    CallDeadline* deadline = nullptr;
    qint64 limit = 0;
    // The answer as it arrives, in one buffer: of the declared size when a size was declared, growing
    // otherwise (large buffers grow by remapping their pages, not by copying them).
    QByteArray body;
    qint64 received = 0;
    // The reply has ended; `finished` turns true once its last bytes are taken too.
    bool replyFinished = false;
    bool finished = false;
    bool tooLarge = false;
    std::vector<QMetaObject::Connection> connections;
    // Takes the rest of what has arrived on a later turn of the event loop (see take). A child of the
    // reply, so that waking the call from its signal, which may end this exchange, leaves it alive.
    QTimer* drain = nullptr;

    // The most bytes taken in one turn of the event loop. What arrives while the window's thread is busy
    // piles up in the reply; copied at once, tens of megabytes (and the first touch of as many fresh
    // pages) would stop the event loop for a noticeable time. A quarter of a megabyte is a few
    // milliseconds even on a loaded machine.
    static constexpr qint64 kTakeAtOnce = qint64(256) << 10;

    Exchange(QNetworkAccessManager* m, QNetworkReply* r, CallDeadline* d, qint64 maxBytes)
        : manager(m), reply(r), deadline(d), limit(maxBytes) {
        drain = new QTimer(reply);
        drain->setSingleShot(true);
        drain->setInterval(0);
        connections.push_back(QObject::connect(drain, &QTimer::timeout, reply, [this] { take(); }));
        connections.push_back(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!declared.isValid()) return;
            if (declared.toLongLong() > limit)
                refuse();
            else if (received == 0)
                body.reserve(declared.toLongLong());
        }));
        // Arrived bytes are taken on the next turn of the event loop, not at each arrival: the arrivals of
        // a busy moment are delivered together in one turn, and taking each would copy them all there.
        connections.push_back(QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
            if (!drain->isActive()) drain->start();
        }));
        connections.push_back(QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
            replyFinished = true;
            take();
        }));
    }
    ~Exchange() {
        for (const auto& connection : connections) QObject::disconnect(connection);
        if (!finished) reply->abort();
        manager->deleteLater();  // the reply and its body go with it
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Takes what has arrived, at most kTakeAtOnce bytes now and the rest on the next turns (one take per
    // turn); once the reply has ended and all of it is taken, the waiting call is woken.
    void take() {
        if (!tooLarge) {
            const qint64 available = reply->bytesAvailable();
            if (available > 0) {
                if (received + available > limit) {
                    // Aborting a reply that has not ended ends it, which comes back here and wakes the
                    // call (this exchange may be gone after); an ended one is finished below.
                    const bool ended = replyFinished;
                    refuse();
                    if (!ended) return;
                } else {
                    // Straight into the buffer: one copy of each byte.
                    const qint64 count = std::min(available, kTakeAtOnce);
                    const qsizetype at = body.size();
                    body.resize(at + count);
                    const qint64 got = std::max<qint64>(reply->read(body.data() + at, count), 0);
                    body.resize(at + got);
                    received += got;
                    if (got > 0 && available > got) {
                        drain->start();
                        return;
                    }
                }
            }
        }
        if (replyFinished && !finished) {
            finished = true;
            deadline->wake();
        }
    }
    void refuse() {
        tooLarge = true;
        body = QByteArray();
        reply->abort();  // finishes the reply, which wakes the waiting call
    }
    // The whole answer, once finished.
    QByteArray takeBody() { return std::move(body); }
};

namespace {

// Trivial awaiters (GCC 12 mishandles non-trivial temporaries in co_await expressions): each ends when
// its flag is set or the deadline passes.
struct FlagAwaiter {
    bool* done;
    CallDeadline* deadline;
    bool await_ready() const noexcept { return *done || deadline->expired; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { deadline->waiting = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

const nlohmann::ordered_json& RestResult::jsonObject() const {
    if (!parsed) parsed = std::make_shared<const Parsed>(parseAnswer(body));
    if (!parsed->error.isEmpty()) throw wire::WireFormatError(parsed->error);
    return parsed->value;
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

RestAnswerTooLargeError::RestAnswerTooLargeError(int statusCode, qint64 limit)
    : RestTransportError(true, statusCode, QStringLiteral("ANSWER.TOO.LARGE"),
                         QStringLiteral("the answer is larger than %1 bytes").arg(limit)),
      _limit(limit) {}

RestTimeoutError::RestTimeoutError(qint64 timeoutMs)
    : std::runtime_error("no answer within " + std::to_string(timeoutMs) + " ms"), _timeoutMs(timeoutMs) {}

RestApiClient::RestApiClient(const QString& baseUri) {
    QString why;
    if (!isAllowedServiceAddress(baseUri, &why))
        throw RestAddressError(QStringLiteral("service address refused (%1): %2")
                                   .arg(why, withoutUserInfo(baseUri))
                                   .toStdString());
    _baseUri = baseUri;
    while (_baseUri.endsWith(QLatin1Char('/'))) _baseUri.chop(1);
}

bool RestApiClient::isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QString RestApiClient::withoutUserInfo(const QString& address) {
    // Read as text, so an address too broken for QUrl is cleaned all the same.
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = address.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('\\')}) {
        const qsizetype at = address.indexOf(stop, start);
        if (at >= 0) end = std::min(end, at);
    }
    const qsizetype at = end > start ? address.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
    if (at < start) return address;
    return address.left(start) + address.mid(at + 1);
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

QCoro::Task<RestResult> RestApiClient::post(QString path, QByteArray body, std::chrono::milliseconds timeout,
                                            qint64 maxAnswerBytes, Bearer bearer) {
    CallDeadline deadline;
    deadline.timeoutMs = timeout.count();
    deadline.timer = Clock::instance().createTimer();
    CallDeadline* const d = &deadline;
    deadline.timer->onTimeout = [d] {
        d->expired = true;
        d->wake();
    };
    deadline.timer->start(deadline.timeoutMs, false);

    const bool withToken = bearer == Bearer::WhenHeld && _tokens && !_tokens->accessToken.isEmpty();
    // co_await is not allowed inside a handler: the handlers only record the failure.
    std::exception_ptr failure;
    bool refusedToken = false;
    std::optional<RestResult> result;
    try {
        auto first = send(path, body, withToken, maxAnswerBytes, d);
        result = co_await std::move(first);
    } catch (const RestTransportError& e) {
        failure = std::current_exception();
        refusedToken = withToken && e.hasResponse() && e.statusCode() == 401;
    } catch (...) {
        failure = std::current_exception();
    }
    if (result) co_return *result;
    // A refused bearer token: refresh once and repeat once, when there is a refresh token to use.
    if (!refusedToken || !_tokens || _tokens->refreshToken.isEmpty()) std::rethrow_exception(failure);
    const std::exception_ptr unauthorized = failure;
    auto refresh = refreshTokens(d);
    const bool refreshed = co_await std::move(refresh);
    if (!refreshed) std::rethrow_exception(unauthorized);
    auto again = send(path, body, true, maxAnswerBytes, d);
    RestResult repeated = co_await std::move(again);
    co_return repeated;
}

QCoro::Task<RestResult> RestApiClient::send(QString path, QByteArray body, bool withToken,
                                            qint64 maxAnswerBytes, CallDeadline* deadline) {
    if (!path.startsWith(QLatin1Char('/'))) throw RestAddressError("an operation path must begin with '/'");
    const QUrl url(_baseUri + path, QUrl::StrictMode);
    if (!url.isValid()) throw RestAddressError(("not a valid address: " + path).toStdString());
    if (deadline->expired) throw RestTimeoutError(deadline->timeoutMs);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setRawHeader("Accept", "application/json");
    // The call's connection ends with its answer (see newManager).
    request.setRawHeader("Connection", "close");
    if (withToken && _tokens)
        request.setRawHeader("Authorization", "Bearer " + _tokens->accessToken.toUtf8());

    QNetworkAccessManager* manager = newManager();
    auto* bodyDevice = new OneShotBody(body, manager);
    QNetworkReply* reply = manager->post(request, bodyDevice);
    Exchange exchange(manager, reply, deadline, maxAnswerBytes);
    co_await FlagAwaiter{&exchange.finished, deadline};
    if (!exchange.finished) throw RestTimeoutError(deadline->timeoutMs);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (exchange.tooLarge) throw RestAnswerTooLargeError(status.toInt(), maxAnswerBytes);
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
    // The connection ended inside the body: a cut answer is no answer.
    if (reply->error() != QNetworkReply::NoError)
        throw RestTransportError(false, 0, QString(), reply->errorString());
    result.body = exchange.takeBody();
    if (result.body.size() <= AnswerLimits::kParseOnWorker) co_return result;

    // A large answer is parsed on a worker thread while the event loop goes on.
    auto promise = std::make_shared<QPromise<RestResult::Parsed>>();
    QFutureWatcher<RestResult::Parsed> watcher;
    bool parsed = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&parsed, deadline] {
        parsed = true;
        deadline->wake();
    });
    watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, bytes = result.body] {
        promise->start();
        promise->addResult(parseAnswer(bytes));
        promise->finish();
    });
    co_await FlagAwaiter{&parsed, deadline};
    if (!parsed) throw RestTimeoutError(deadline->timeoutMs);
    // Taken out of the future, not copied: a copy of a large value would pause the event loop again.
    result.parsed = std::make_shared<const RestResult::Parsed>(watcher.future().takeResult());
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
        auto call = send(QString::fromLatin1(kRefreshPath), QByteArray::fromStdString(body.dump()), true,
                         AnswerLimits::kSmall, deadline);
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
