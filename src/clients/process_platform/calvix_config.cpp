// The process platform endpoint and its transport.
#include "clients/process_platform/calvix_config.h"

#include <optional>

#include "clients/process_platform/calvix_trace_call.h"
#include "clients/process_platform/client_environment.h"
#include "core/utils/off_thread.h"
#include "model/process_platform/calvix_exception.h"
#include "model/wire/wire_json.h"

namespace velmora {

namespace {
std::unique_ptr<CalvixConfig>& configSlot() {
    static std::unique_ptr<CalvixConfig> slot;
    return slot;
}
}  // namespace

CalvixClientConfig::CalvixClientConfig(QString baseUri)
    : _uri(std::move(baseUri)), _logger(loggerName15(QStringLiteral("CalvClienConfig"))) {}

void CalvixClientConfig::init() {
    try {
        _restApiClient = std::make_unique<RestApiClient>(_uri);
        _initError.clear();
    } catch (const std::exception& e) {
        // Without a client the address is only shown in traces: never with a "user:password@" part.
        _uri = RestApiClient::withoutUserInfo(_uri);
        _restApiClient.reset();
        _initError = QString::fromUtf8(e.what());
        throw CalvixException(QStringLiteral("A.CALL"), _initError);
    }
}

void CalvixClientConfig::setTokens(const BearerTokens& tokens,
                                   std::function<void(const BearerTokens&)> onRefreshed) {
    if (!_restApiClient) return;
    _restApiClient->setTokens(tokens);
    _restApiClient->onTokensRefreshed = std::move(onRefreshed);
}

void CalvixClientConfig::clearTokens() {
    if (_restApiClient) _restApiClient->clearTokens();
}

QCoro::Task<RestResult> CalvixClientConfig::post(QString path, int seconds, QByteArray body,
                                                 qint64 maxAnswerBytes, RestApiClient::Bearer bearer,
                                                 RestApiClient::Parse parse, AnswerBodySink* sink,
                                                 TransferWatch* watch) {
    calvix::TraceCall trace(QStringLiteral("POST: ") + _uri + path);
    // The body as the log shows it, secrets masked and long texts cut. A large body (a document's Base64)
    // takes as long to read for it as it is large: it is read on the pool while the window goes on, once,
    // for the failure lines too. A small one is read only when a line shows it.
    std::optional<QString> masked;
    if (body.size() > AnswerLimits::kParseOnWorker) {
        auto masking = offThread([body] { return maskedBodyText(body, kCalvixLogMask); });
        masked = co_await std::move(masking);
    }
    const auto maskedBody = [&] {
        if (!masked) masked = maskedBodyText(body, kCalvixLogMask);
        return *masked;
    };
    VLOG_FINE(_logger, maskedBody());
    try {
        if (!_restApiClient)
            throw CalvixException(QStringLiteral("A.CALL"),
                                  _initError.isEmpty() ? QStringLiteral("No HTTP client") : _initError);
        try {
            const std::chrono::seconds timeout(seconds);
            auto call = _restApiClient->post(path, body, timeout, maxAnswerBytes, bearer, parse, sink, watch);
            RestResult result = co_await std::move(call);
            co_return result;
        } catch (const RestTransportError& e) {
            trace.append("|FAILED");
            // An error status the platform answered with is kept apart from no answer at all. A proxy's
            // refusal is no answer of the platform.
            const bool errorStatus =
                e.hasResponse() && e.statusCode() != 407 && (e.statusCode() < 200 || e.statusCode() > 299);
            throw CalvixException(QStringLiteral("A.CALL"), e.message(), errorStatus ? e.statusCode() : 0);
        }
    } catch (const CalvixException& e) {
        trace.appendException(e, QStringLiteral("ZQT"));
        trace.traceCall(_logger, maskedBody(), std::nullopt);
        throw;
    } catch (const RestTimeoutError& e) {
        trace.appendTimeout(seconds);
        if (e.slowLink()) {
            // Bytes of the call were still moving when its time ran out: the link is slower than the call
            // was given time for, the platform was not silent.
            trace.append("|SLOW.LINK");
            trace.traceCall(_logger, maskedBody(), std::nullopt);
            throw CalvixException(QStringLiteral("A.SLOWLINK"),
                                  QStringLiteral("The call's bytes were still moving when its time ran out"));
        }
        trace.traceCall(_logger, maskedBody(), std::nullopt);
        throw CalvixException(QStringLiteral("A.TIMEOUT"),
                              QStringLiteral("No answer within %1 seconds").arg(seconds));
    } catch (const std::exception& e) {
        const QString description = QString::fromUtf8(e.what());
        trace.append("|EXC.EXC: ");
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + description);
        trace.traceCall(_logger, maskedBody(), std::nullopt);
        throw CalvixException(QStringLiteral("A.CALL"), description);
    }
}

CalvixConfig::CalvixConfig() : _calvixClientConfig(std::make_unique<CalvixClientConfig>(calvixHost)) {
    try {
        _calvixClientConfig->init();
    } catch (const CalvixException& e) {
        // The endpoint stays without an HTTP client; every call then fails with "A.CALL" and this reason.
        Logger(loggerName15(QStringLiteral("CalvClienConfig")))
            .severe(QStringLiteral("ERROR: ") + e.code() + QLatin1Char('-') + e.message());
    }
}

CalvixConfig& CalvixConfig::instance() {
    auto& slot = configSlot();
    if (!slot) slot.reset(new CalvixConfig());
    return *slot;
}

void CalvixConfig::resetForTests() {
    configSlot().reset();
}

}  // namespace velmora
