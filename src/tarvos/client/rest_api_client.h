// The one HTTP transport of the remote clients (remote signing service and process platform): JSON
// POSTs over QNetworkAccessManager.
//
// What every call gets, whoever uses it:
// - HTTP/1.1 only (an HTTP/2 answer has no reason phrase, which failure messages carry);
// - no automatic redirects: a 3xx answer is a failed call like any status outside 2xx;
// - TLS server-certificate validation always on (SSL errors are never ignored);
// - no caching, no proxy for loopback hosts (the system's proxy settings for every other host);
// - a total time-out per call, measured on velmora::Clock (so tests run it on a fake clock). A time-out
//   ends only the wait: the request is not cancelled, its late outcome is dropped;
// - base addresses must be absolute https addresses with a host; http is accepted only for loopback
//   hosts (the local simulator). Anything else is refused when the client is made;
// - an in-memory bearer token store, empty unless the owner sets tokens. While it holds an access token,
//   requests carry "Authorization: Bearer <token>"; an HTTP 401 answer then triggers one refresh at
//   "/api/auth/refresh-token" (POST {"accessToken", "refreshToken"} with the bearer header; new values
//   read from "accessToken" and "refreshToken") and one repeat of the call. Tokens are never persisted.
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
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace velmora {

// An answer with a 2xx status.
struct RestResult {
    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;

    // The body as a JSON object; throws wire::WireFormatError when it is not one.
    nlohmann::ordered_json jsonObject() const;
    // The text traces show for a result: "HTTP <status> <reason> (<n> bytes)". Never the body.
    QString toString() const;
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

// No answer within the call's time-out.
class RestTimeoutError : public std::runtime_error {
public:
    explicit RestTimeoutError(qint64 timeoutMs);
    qint64 timeoutMs() const { return _timeoutMs; }

private:
    qint64 _timeoutMs;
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

    // POSTs `body` (JSON text) to the base address followed by `path` (which begins with "/"; outside
    // values in it must already be encoded with encodePathSegment). Returns a 2xx answer; throws
    // RestTransportError, RestTimeoutError, or RestAddressError for a path that does not form a valid
    // address. `timeout` covers the whole call, a token refresh and repeat included.
    QCoro::Task<RestResult> post(QString path, QByteArray body, std::chrono::milliseconds timeout);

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
    // One path segment of an outside value, percent-encoded ("/", "?", "#", "%" and the rest);
    // nullopt for "", "." and "..", which no path may receive.
    static std::optional<QString> encodePathSegment(const QString& value);

private:
    struct Exchange;
    QCoro::Task<RestResult> send(QString path, QByteArray body, bool withToken,
                                 struct CallDeadline* deadline);
    QCoro::Task<bool> refreshTokens(struct CallDeadline* deadline);

    QString _baseUri;
    std::optional<BearerTokens> _tokens;
};

}  // namespace velmora
