// The HTTP transport of the remote clients over HttpExchange.
#include "clients/transport/rest_api_client.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QScopeGuard>
#include <QThreadPool>
#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>

#include "clients/transport/http_exchange.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "core/utils/thread_handoff.h"
#include "model/wire/wire_json.h"

namespace velmora {

namespace {

RestResult::Parsed parseAnswer(const QByteArray& body) {
    RestResult::Parsed parsed;
    try {
        parsed.value = wire::parseObject(body);
    } catch (const wire::WireFormatError& e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}

// Whether a body ends inside its JSON text. An answer framed by the end of its connection cannot tell by
// its framing that a reset cut it (the socket reports a reset as the connection's close); a JSON answer
// that ends inside the text was cut. One that is whole, or broken before its end, is not.
bool endsInsideJson(const QByteArray& body) {
    struct EndFinder : nlohmann::json_sax<nlohmann::json> {
        std::size_t size = 0;
        bool cut = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string&,
                         const nlohmann::detail::exception&) override {
            cut = position > size;
            return false;
        }
    };
    if (body.isEmpty()) return false;
    EndFinder finder;
    finder.size = static_cast<std::size_t>(body.size());
    nlohmann::json::sax_parse(body.constData(), body.constData() + body.size(), &finder);
    return finder.cut;
}

// What the worker finds in a large answer: its parsed value (unless the caller parses it) and whether
// it was cut.
struct WorkerReading {
    std::optional<RestResult::Parsed> parsed;
    bool cut = false;
};

}  // namespace

// The deadline of one call: a timer on the program's clock, and the coroutine currently waiting for
// either the deadline or what it waits for.
struct CallDeadline {
    std::unique_ptr<ClockTimer> timer;
    qint64 timeoutMs = 0;
    // A call that waits while its bytes move (RestApiClient::waitsWhileBytesMove): its request's bytes
    // and its ceiling (from the answer's cap, then from its declared length once known), when it began
    // and when bytes last moved (program time).
    bool rolling = false;
    qint64 requestBytes = 0;
    qint64 ceilingMs = 0;
    qint64 startedMs = 0;
    qint64 movedMs = 0;
    // Once the link took the whole request (when), the silence until the answer begins may last this
    // much longer than the time-out: the request's time at the slowest rate served.
    qint64 heldMs = 0;
    bool requestSent = false;
    qint64 sentMs = 0;
    bool answerBegun = false;
    bool expired = false;
    // The ceiling, not a silence, ended a call whose bytes moved.
    bool slow = false;
    TransferWatch* watch = nullptr;
    // Asks the exchange under way what has moved by now (none between exchanges).
    std::function<void()> refresh;
    // The program's end cut the call short: its task ends where it waits (TaskCancelled).
    bool cancelled = false;
    std::coroutine_handle<> waiting;

    void wake() {
        if (!waiting) return;
        auto handle = waiting;
        waiting = {};
        handle.resume();
    }

    bool rolls() const { return rolling; }
    // A send begins: nothing of it has moved yet.
    void sending() {
        requestSent = false;
        answerBegun = false;
        if (watch) {
            watch->requestBytes = watch->requestTaken = watch->answerBytes = 0;
            watch->answerDeclared = -1;
            watch->requestDropped = false;
            if (watch->onChange) watch->onChange();
        }
    }
    void moved(const HttpExchange::Progress& progress) {
        const qint64 now = Clock::instance().nowMs();
        if (rolling) {
            movedMs = now;
            // An answer whose length is known is given the time that length takes, not its cap's.
            if (progress.answerDeclared >= 0)
                ceilingMs = std::min<qint64>(
                    ceilingMs, RestApiClient::ceilingFor(std::chrono::milliseconds(timeoutMs), requestBytes,
                                                         progress.answerDeclared)
                                   .count());
        }
        if (!requestSent && progress.requestBytes > 0 && progress.requestTaken >= progress.requestBytes) {
            requestSent = true;
            sentMs = now;
        }
        if (progress.answerBytes > 0) answerBegun = true;
        if (watch) {
            watch->requestBytes = progress.requestBytes;
            watch->requestTaken = progress.requestTaken;
            watch->answerBytes = progress.answerBytes;
            watch->answerDeclared = progress.answerDeclared;
            if (watch->onChange) watch->onChange();
        }
    }
    // When the current silence ends the call, and when its ceiling does.
    qint64 silenceEndMs() const { return movedMs + timeoutMs + (requestSent && !answerBegun ? heldMs : 0); }
    qint64 ceilingEndMs() const { return (requestSent ? sentMs : startedMs) + ceilingMs; }
    // The timer fired. A call whose bytes moved within its silence window, before its ceiling, goes on
    // to the end of that window (the timer is set once per window, not at every read); any other ends.
    // What the link took since it was last looked at counts: it is looked at first.
    void timerFired() {
        if (rolling) {
            if (refresh) refresh();
            const qint64 now = Clock::instance().nowMs();
            const qint64 quiet = silenceEndMs();
            const qint64 ceiling = ceilingEndMs();
            const qint64 end = std::min(quiet, ceiling);
            if (end > now) {
                timer->start(end - now, false);
                return;
            }
            slow = ceiling <= quiet && movedMs > startedMs;
        }
        expired = true;
        wake();
    }
};

namespace {

// Trivial awaiters (GCC 12 mishandles non-trivial temporaries in co_await expressions): each ends when
// its flag is set or the deadline passes.
struct FlagAwaiter {
    bool* done;
    CallDeadline* deadline;
    bool await_ready() const noexcept { return *done || deadline->expired || deadline->cancelled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { deadline->waiting = handle; }
    void await_resume() const {
        if (deadline->cancelled) throw TaskCancelled{};
    }
};

}  // namespace

const nlohmann::ordered_json& RestResult::jsonObject() const {
    if (!parsed) parsed = std::make_shared<const Parsed>(parseAnswer(body));
    if (!parsed->error.isEmpty()) throw wire::WireFormatError(parsed->error);
    return parsed->value;
}

RestResult::~RestResult() {
    if (body.size() <= AnswerLimits::kParseOnWorker) return;
    // None once the program's pool is gone, at its very end: then they are freed here.
    QThreadPool* const pool = QThreadPool::globalInstance();
    if (!pool) return;
    startHandedOff(*pool, [bytes = std::move(body), value = std::move(parsed)] {});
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

RestTimeoutError::RestTimeoutError(qint64 timeoutMs, bool slowLink)
    : std::runtime_error(slowLink ? "the answer did not come whole within the call's ceiling: a slow link"
                                  : "no answer within " + std::to_string(timeoutMs) + " ms"),
      _timeoutMs(timeoutMs),
      _slowLink(slowLink) {}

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

bool RestApiClient::waitsWhileBytesMove(qint64 requestBytes, qint64 maxAnswerBytes) {
    return requestBytes > kLargeRequestBytes || maxAnswerBytes > AnswerLimits::kSmall;
}

std::chrono::milliseconds RestApiClient::ceilingFor(std::chrono::milliseconds timeout, qint64 requestBytes,
                                                    qint64 answerBytes) {
    const qint64 bytes = requestBytes + answerBytes;
    return timeout +
           std::chrono::milliseconds((bytes * 1000 + kSlowestBytesPerSecond - 1) / kSlowestBytesPerSecond);
}

QCoro::Task<RestResult> RestApiClient::post(QString path, QByteArray body, std::chrono::milliseconds timeout,
                                            qint64 maxAnswerBytes, Bearer bearer, Parse parse,
                                            AnswerBodySink* sink, TransferWatch* watch, TaskToken owner) {
    CallDeadline deadline;
    deadline.timeoutMs = timeout.count();
    deadline.rolling = waitsWhileBytesMove(body.size(), maxAnswerBytes);
    deadline.requestBytes = body.size();
    if (deadline.rolling) deadline.ceilingMs = ceilingFor(timeout, body.size(), maxAnswerBytes).count();
    // In whole seconds: a request of less than a second's bytes at that rate adds nothing.
    deadline.heldMs = body.size() / kSlowestBytesPerSecond * 1000;
    deadline.startedMs = deadline.movedMs = Clock::instance().nowMs();
    deadline.watch = watch;
    deadline.timer = Clock::instance().createTimer();
    CallDeadline* const d = &deadline;
    deadline.timer->onTimeout = [d] { d->timerFired(); };
    deadline.timer->start(deadline.timeoutMs, false);
    const EndedWithPauses ending(
        [d] {
            d->cancelled = true;
            d->wake();
        },
        std::move(owner));

    const bool withToken = bearer == Bearer::WhenHeld && _tokens && !_tokens->accessToken.isEmpty();
    // co_await is not allowed inside a handler: the handlers only record the failure.
    std::exception_ptr failure;
    bool refusedToken = false;
    std::optional<RestResult> result;
    try {
        auto first = send(path, body, withToken, maxAnswerBytes, d, parse, sink);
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
    auto again = send(path, body, true, maxAnswerBytes, d, parse, sink);
    RestResult repeated = co_await std::move(again);
    co_return repeated;
}

QCoro::Task<RestResult> RestApiClient::send(QString path, QByteArray body, bool withToken,
                                            qint64 maxAnswerBytes, CallDeadline* deadline, Parse parse,
                                            AnswerBodySink* sink) {
    if (!path.startsWith(QLatin1Char('/'))) throw RestAddressError("an operation path must begin with '/'");
    const QUrl url(_baseUri + path, QUrl::StrictMode);
    if (!url.isValid()) throw RestAddressError(("not a valid address: " + path).toStdString());
    if (deadline->expired) throw RestTimeoutError(deadline->timeoutMs, deadline->slow);
    if (deadline->cancelled) throw TaskCancelled{};
    deadline->sending();

    HttpExchange::Request request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       // Bodies come as they are: the cap counts the bytes the program holds.
                       {"Accept-Encoding", "identity"}};
    if (withToken && _tokens)
        request.headers.append({QByteArray("Authorization"), "Bearer " + _tokens->accessToken.toUtf8()});
    request.body = std::move(body);
    request.maxBodyBytes = maxAnswerBytes;
    request.bodySink = sink;
    if (deadline->rolls() || deadline->watch)
        request.onProgress = [deadline](const HttpExchange::Progress& progress) {
            deadline->moved(progress);
        };
    bool ended = false;
    HttpExchange exchange(std::move(request), [&ended, deadline] {
        ended = true;
        deadline->wake();
    });
    deadline->refresh = [&exchange] { exchange.refreshProgress(); };
    const auto forget = qScopeGuard([deadline] { deadline->refresh = nullptr; });
    FlagAwaiter endedOrDeadline{&ended, deadline};
    co_await endedOrDeadline;
    using Status = HttpAnswerReader::Status;
    if (!ended) exchange.giveUp();
    // Without a whole answer: whether what went of the request can still reach the service whole.
    if (deadline->watch && exchange.status() != Status::complete && exchange.statusCode() == 0)
        deadline->watch->requestDropped = !exchange.requestMayArrive();
    if (!ended) throw RestTimeoutError(deadline->timeoutMs, deadline->slow);

    if (exchange.status() == Status::tooLarge)
        throw RestAnswerTooLargeError(exchange.statusCode(), maxAnswerBytes);
    if (exchange.proxyRefused())
        throw RestTransportError(true, 407, QStringLiteral("Proxy Authentication Required"),
                                 exchange.errorString());
    // No answer came: refused or dropped connection, TLS failure, unknown host.
    if (exchange.statusCode() == 0) throw RestTransportError(false, 0, QString(), exchange.errorString());
    RestResult result;
    result.statusCode = exchange.statusCode();
    result.reasonPhrase = exchange.reasonPhrase();
    if (result.statusCode < 200 || result.statusCode > 299)
        throw RestTransportError(
            true, result.statusCode, result.reasonPhrase,
            QStringLiteral("the server answered %1 %2").arg(result.statusCode).arg(result.reasonPhrase));
    // The connection ended inside the body, or the answer was not one: a cut answer is no answer.
    if (exchange.status() != Status::complete)
        throw RestTransportError(false, 0, QString(), exchange.errorString());
    result.body = sink ? sink->heldBody() : exchange.takeBody();
    const bool mayBeCut = exchange.framedByClose();
    const auto cutAnswer = [] {
        return RestTransportError(false, 0, QString(),
                                  QStringLiteral("the answer ended inside its JSON text"));
    };
    const bool large = result.body.size() > AnswerLimits::kParseOnWorker;
    if (!large) {
        if (mayBeCut && endsInsideJson(result.body)) throw cutAnswer();
        co_return result;
    }
    if (parse == Parse::ByCaller && !mayBeCut) co_return result;

    // A large answer is parsed, or checked for a cut, on a worker thread while the event loop goes on.
    auto started = startOffThread(
        *QThreadPool::globalInstance(), [bytes = result.body, mayBeCut, parseIt = parse == Parse::OnArrival] {
            WorkerReading reading;
            if (parseIt) reading.parsed = parseAnswer(bytes);
            reading.cut =
                mayBeCut && (!reading.parsed || !reading.parsed->error.isEmpty()) && endsInsideJson(bytes);
            return reading;
        });
    QFutureWatcher<void> watcher;
    bool read = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&read, deadline] {
        read = true;
        deadline->wake();
    });
    watcher.setFuture(started.finished());
    FlagAwaiter readOrDeadline{&read, deadline};
    co_await readOrDeadline;
    if (!read) throw RestTimeoutError(deadline->timeoutMs, deadline->slow);
    // Taken out of the call, not copied: a copy of a large value would pause the event loop again.
    WorkerReading reading = started.take();
    if (reading.cut) throw cutAnswer();
    if (reading.parsed)
        result.parsed = std::make_shared<const RestResult::Parsed>(std::move(*reading.parsed));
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
