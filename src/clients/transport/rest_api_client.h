// The one HTTP transport of the remote clients (remote signing service and process platform): JSON
// POSTs over HttpExchange, a small HTTP/1.1 client that reads its connection itself and keeps it alive for
// the thread's next call to the same place.
//
// What every call gets, whoever uses it:
// - HTTP/1.1 only (an HTTP/2 answer has no reason phrase, which failure messages carry);
// - no automatic redirects: a 3xx answer is a failed call like any status outside 2xx;
// - TLS server-certificate validation always on (SSL errors are never ignored);
// - no caching, no proxy for loopback hosts (the system's proxy settings for every other host, with the
//   credentials they hold; a proxy's 407 without them fails the call as that status);
// - a deadline per call, measured on velmora::Clock (so tests run it on a fake clock). One rule for
//   every call, by its bytes: a call whose request or answer may be large (a document, a case, the
//   user's settings: waitsWhileBytesMove) gives up only on silence, when no byte moved for its time-out,
//   and at a ceiling sized from its bytes at the slowest rate served (ceilingFor: the request's bytes
//   and the answer's, its declared length once its head came, else its cap). The request's bytes count
//   as the link takes them, not as they are handed to the system, which holds megabytes it has not sent
//   (HttpExchange). Once such a call's whole request has gone, the silence until its answer begins may
//   last longer by the time the request takes at that rate: a hop on the way (a buffering proxy, a VPN
//   client) may hold the request and still be forwarding it, and the service may act on it then; the
//   ceiling counts again from there. A call ended by its ceiling while bytes moved is a slow link
//   (RestTimeoutError::slowLink), not a silent service. Every other call has its time-out for the whole
//   call: connecting, sending, the answer's body and its parsing, a token refresh and repeat.
//   When the deadline passes, the request is aborted, so nothing keeps downloading for a caller that
//   stopped waiting, and its connection reset, so that what the system still holds of the request is not
//   sent after the caller was told the call failed; an exchange whose waiting call ends early is aborted
//   the same way. A caller may
//   follow a call's bytes as they go (TransferWatch), and end its wait by its owner's TaskToken;
// - kept-alive connections: calls from one thread to the same scheme, host, port and proxy use an idle
//   connection an earlier call left open when it is still open and clean (HttpConnectionPool), else a
//   new one. A connection goes back only after an answer read whole to an end its framing gave; a
//   failed, timed-out, cancelled or refused call closes its connection;
// - at most one request per call reaches the server: every call sends its request once, so a dropped
//   connection, a kept-alive one included, fails the call (the only repeat is the one after a token
//   refresh);
// - an answer framed by the connection's end is whole only when its JSON text is: the socket reports a
//   reset as a close, so one that ends inside its text was cut and is no answer;
// - a cap on the answer's size, per operation (AnswerLimits): an answer whose Content-Length, chunk
//   sizes or received bytes pass it is aborted and the call fails with RestAnswerTooLargeError. The
//   connection is read only as fast as the answer is taken, so memory stays within the cap plus a
//   fixed buffer whatever the server sends. Answers larger than AnswerLimits::kParseOnWorker are parsed
//   on a worker thread, so the window keeps responding;
// - base addresses must be absolute https addresses with a host; http is accepted only for loopback
//   hosts (the local simulator). Anything else is refused when the client is made;
// - an in-memory bearer token store, empty unless the owner sets tokens. While it holds an access token,
//   requests carry "Authorization: Bearer <token>" (unless the call asks to go without); an HTTP 401
//   answer then triggers, when a refresh token is held, one refresh at "/api/auth/refresh-token" (POST
//   {"accessToken", "refreshToken"} with the bearer header; new values read from "accessToken" and
//   "refreshToken") and one repeat of the call. Tokens are never persisted.
//
// The transport never logs bodies: each client logs what its protocol asks, through secret_masking.h.
// Outside values that go into a URL path must go through encodePathSegment.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/bloc/launch.h"
#include "core/settings/settings_limits.h"

namespace velmora {

class AnswerBodySink;

// The largest answer body each kind of operation accepts, in bytes. The figures live here only.
struct AnswerLimits {
    // Discovery, session, one-time-code, signing, certificate-status and every other answer that carries
    // neither a document nor the user's settings.
    static constexpr qint64 kSmall = qint64(1) << 20;
    // Account answers, which carry the user's settings document: the largest document the program lets
    // a person save, and the rest of the account (names, certificates, token, quotas) as a small answer.
    // The document's text is Base64 of JSON whose images are Base64 themselves, which gives no "/" to
    // escape; what a service may escape lies in the rest, within the small answer's room.
    static constexpr qint64 kAccount = SettingsLimits::kMaxText + kSmall;
    // Answers that carry documents: a case with its documents, a document download.
    static constexpr qint64 kDocument = qint64(64) << 20;
    // Answers above this size are parsed on a worker thread.
    static constexpr qint64 kParseOnWorker = qint64(1) << 20;
};

// An answer with a 2xx status.
struct RestResult {
    RestResult() = default;
    RestResult(const RestResult&) = default;
    RestResult(RestResult&&) noexcept = default;
    RestResult& operator=(const RestResult&) = default;
    RestResult& operator=(RestResult&&) noexcept = default;
    // A large answer's bytes and parsed value are let go on a pool thread: giving megabytes back to the
    // system pauses the thread that does it. They are freed there when no other result holds them.
    ~RestResult();

    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;

    // The body as a JSON object; throws wire::WireFormatError when it is not one. The body is parsed
    // once: a large one on a worker thread when it arrived, a small one on first use.
    const nlohmann::ordered_json& jsonObject() const;
    // The text traces show for a result: "HTTP <status> <reason> (<n> bytes)". Never the body.
    QString toString() const;

    // The outcome of parsing the body.
    struct Parsed {
        nlohmann::ordered_json value;
        QString error;  // the WireFormatError's text when the body is no JSON object
    };
    mutable std::shared_ptr<const Parsed> parsed;
};

// The call failed at the HTTP level: an answer with a status outside 2xx (hasResponse), or no answer at
// all (connection refused or dropped, TLS failure, unknown host).
class RestTransportError : public std::runtime_error {
public:
    RestTransportError(bool hasResponse, int statusCode, QString reasonPhrase, QString detail);
    bool hasResponse() const { return _hasResponse; }
    int statusCode() const { return _statusCode; }
    // The answer's reason phrase, or "NO.RESPONSE" when no answer came.
    QString message() const;
    // What the network layer said (for SEVERE logs only; never holds a body).
    const QString& detail() const { return _detail; }

private:
    bool _hasResponse;
    int _statusCode;
    QString _reasonPhrase;
    QString _detail;
};

// The answer passed the call's size cap (by its Content-Length or by the bytes received): the call was
// aborted. message() is "ANSWER.TOO.LARGE".
class RestAnswerTooLargeError : public RestTransportError {
public:
    RestAnswerTooLargeError(int statusCode, qint64 limit);
    qint64 limit() const { return _limit; }

private:
    qint64 _limit;
};

// No answer within the call's time-out.
class RestTimeoutError : public std::runtime_error {
public:
    explicit RestTimeoutError(qint64 timeoutMs, bool slowLink = false);
    qint64 timeoutMs() const { return _timeoutMs; }
    // Bytes were still moving when the call's ceiling ended it: the link is slower than the call was
    // given time for, the service was not silent.
    bool slowLink() const { return _slowLink; }

private:
    qint64 _timeoutMs;
    bool _slowLink;
};

// What a caller may follow of a call as it goes, filled in by RestApiClient::post (not owned; it outlives
// the call). A call repeated after a token refresh starts it again.
struct TransferWatch {
    // The request as sent (head and body), and how much of it the link has taken.
    qint64 requestBytes = 0;
    qint64 requestTaken = 0;
    // The answer's bytes read so far (head included), and the length its head declares for its body (-1
    // until then, or when it declares none).
    qint64 answerBytes = 0;
    qint64 answerDeclared = -1;
    // The call ended without the service's answer and part of its request never left this machine: the
    // connection was reset with it, so the request cannot reach the service whole. False while the call
    // goes on, for a call answered, and for one whose request left whole or whose system does not say
    // what it still held (HttpExchange::requestMayArrive).
    bool requestDropped = false;
    // Called on the call's thread after each change; it must not end the call.
    std::function<void()> onChange;

    // The link took the whole request: a call that fails after that without an answer may have reached
    // the service, which may have acted on it.
    bool requestSent() const { return requestBytes > 0 && requestTaken >= requestBytes; }
};

// A base address the transport refuses (not https, no host, not absolute, ...).
class RestAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BearerTokens {
    QString accessToken;
    QString refreshToken;
};

class RestApiClient {
public:
    static constexpr const char* kRefreshPath = "/api/auth/refresh-token";

    // Throws RestAddressError when `baseUri` is not an allowed service address.
    explicit RestApiClient(const QString& baseUri);

    const QString& baseUri() const { return _baseUri; }

    // Whether a call carries the held bearer token.
    enum class Bearer { WhenHeld, Never };
    // Whether a large answer is parsed as JSON when it arrives, or left to the caller as its bytes alone
    // (a caller that reads it in place holds no second copy of it).
    enum class Parse { OnArrival, ByCaller };

    // The slowest transfer a call that waits while bytes move is still given time for: 128 KiB/s, about
    // 1 Mbit/s.
    static constexpr qint64 kSlowestBytesPerSecond = 128 * 1024;
    // A request larger than this may take seconds on a link slower than that: 16 KiB, more than any
    // request that carries neither a document nor the user's settings.
    static constexpr qint64 kLargeRequestBytes = 16 * 1024;
    // Whether a call that sends `requestBytes` and takes an answer of at most `maxAnswerBytes` waits while
    // its bytes move (a request past kLargeRequestBytes, or an answer that may pass AnswerLimits::kSmall)
    // rather than for a fixed time.
    static bool waitsWhileBytesMove(qint64 requestBytes, qint64 maxAnswerBytes);
    // The ceiling of such a call: `timeout` plus the time `requestBytes` and `answerBytes` take at
    // kSlowestBytesPerSecond.
    static std::chrono::milliseconds ceilingFor(std::chrono::milliseconds timeout, qint64 requestBytes,
                                                qint64 answerBytes);

    // POSTs `body` (JSON text) to the base address followed by `path` (which begins with "/"; outside
    // values in it must already be encoded with encodePathSegment). Returns a 2xx answer of at most
    // `maxAnswerBytes`; throws RestTransportError (RestAnswerTooLargeError for a larger answer),
    // RestTimeoutError, or RestAddressError for a path that does not form a valid address. `timeout`
    // covers the whole call, body, token refresh and repeat included, unless the call waits while its
    // bytes move (waitsWhileBytesMove): then the call ends when nothing moved for `timeout` (no bytes of
    // its request taken by the link, of its answer read) or, at the latest, at its ceiling (ceilingFor
    // its request and its answer's declared length, or its cap while none is known) after it began;
    // once the link took the whole request, the silence before the answer may last longer by the
    // request's time at kSlowestBytesPerSecond, and the ceiling counts again from then (a hop may still
    // be forwarding the request). A call ended by its ceiling while bytes moved raises
    // RestTimeoutError::slowLink(). With a `sink` (not owned; it outlives the call) the answer's body goes
    // to it as it arrives, and the result's body is what the sink holds of it (AnswerBodySink::heldBody).
    // A `watch` follows the call's bytes. Once `owner`'s scope is cancelled (or the program ends) the call
    // ends where it waits with TaskCancelled, its request aborted.
    QCoro::Task<RestResult> post(QString path, QByteArray body, std::chrono::milliseconds timeout,
                                 qint64 maxAnswerBytes = AnswerLimits::kSmall,
                                 Bearer bearer = Bearer::WhenHeld, Parse parse = Parse::OnArrival,
                                 AnswerBodySink* sink = nullptr, TransferWatch* watch = nullptr,
                                 TaskToken owner = {});

    // Bearer token store (memory only).
    void setTokens(const BearerTokens& tokens) { _tokens = tokens; }
    void clearTokens() { _tokens.reset(); }
    const std::optional<BearerTokens>& tokens() const { return _tokens; }
    // Called after a successful refresh with the new tokens.
    std::function<void(const BearerTokens&)> onTokensRefreshed;

    // True for an absolute https address with a host, or an http address whose host is a loopback
    // address ("localhost", 127.0.0.0/8, ::1). `why` receives the reason of a refusal.
    static bool isAllowedServiceAddress(const QString& address, QString* why = nullptr);
    static bool isLoopbackHost(const QString& host);
    // The address as logs may show it: without any "user:password@" part.
    static QString withoutUserInfo(const QString& address);
    // One path segment of an outside value, percent-encoded ("/", "?", "#", "%" and the rest);
    // nullopt for "", "." and "..", which no path may receive.
    static std::optional<QString> encodePathSegment(const QString& value);

private:
    QCoro::Task<RestResult> send(QString path, QByteArray body, bool withToken, qint64 maxAnswerBytes,
                                 struct CallDeadline* deadline, Parse parse = Parse::OnArrival,
                                 AnswerBodySink* sink = nullptr);
    QCoro::Task<bool> refreshTokens(struct CallDeadline* deadline);

    QString _baseUri;
    std::optional<BearerTokens> _tokens;
};

}  // namespace velmora
