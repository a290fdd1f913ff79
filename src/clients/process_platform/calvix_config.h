// The one endpoint of the process platform and the transport beneath every platform call.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "clients/transport/rest_api_client.h"
#include "clients/transport/secret_masking.h"
#include "core/logging/logger.h"

namespace velmora {

// How platform bodies are written to the log: secrets masked at any depth, and long texts (a whole
// document or case in Base64) cut, so one call never writes megabytes into the log.
inline constexpr MaskOptions kCalvixLogMask{256};

class CalvixClientConfig {
public:
    explicit CalvixClientConfig(QString baseUri);

    const QString& uri() const { return _uri; }
    // The HTTP client; null when init failed.
    RestApiClient* restApiClient() const { return _restApiClient.get(); }

    // Builds the HTTP client. Raises CalvixException "A.CALL" with the reason when the base address
    // is refused (not https, or http on a host other than loopback, or empty).
    void init();

    // Posts the JSON text `body` to the base address followed by `path` and waits at most `seconds`; a
    // call whose request or answer may be large (a document, a case, an account) waits while its bytes
    // move, `seconds` of silence at most, up to its ceiling (RestApiClient::post). Gives the 2xx answer of
    // at most `maxAnswerBytes`; raises CalvixException "A.CALL" (transport error: the status message,
    // "NO.RESPONSE" or "ANSWER.TOO.LARGE"; any other failure: its description) or "A.TIMEOUT"
    // ("A.SLOWLINK" when the call's bytes kept moving until its ceiling ended it: a link slower than the
    // call was given time for). With Bearer::Never the call goes without the held token; with
    // Parse::ByCaller a large answer comes as its bytes alone; with a `sink` the body goes to it as it
    // arrives; a `watch` follows the call's bytes.
    QCoro::Task<RestResult> post(QString path, int seconds, QByteArray body,
                                 qint64 maxAnswerBytes = AnswerLimits::kSmall,
                                 RestApiClient::Bearer bearer = RestApiClient::Bearer::WhenHeld,
                                 RestApiClient::Parse parse = RestApiClient::Parse::OnArrival,
                                 AnswerBodySink* sink = nullptr, TransferWatch* watch = nullptr);

    // Bearer tokens of the code exchange, in memory only.
    // `onRefreshed` receives the new tokens after a refresh on an HTTP 401.
    void setTokens(const BearerTokens& tokens, std::function<void(const BearerTokens&)> onRefreshed);
    void clearTokens();

private:
    QString _uri;
    std::unique_ptr<RestApiClient> _restApiClient;
    QString _initError;
    Logger _logger;
};

// Holder of the platform endpoint, made on first use from calvixHost.
class CalvixConfig {
public:
    static CalvixConfig& instance();

    CalvixClientConfig& calvixClientConfig() { return *_calvixClientConfig; }

    // Test seam: the next instance() builds a new endpoint from the current calvixHost.
    static void resetForTests();

private:
    CalvixConfig();
    std::unique_ptr<CalvixClientConfig> _calvixClientConfig;
};

}  // namespace velmora
