// The remote signing endpoint and its post.
#include "tarvos/client/tarvos_client_config.h"

#include <chrono>
#include <exception>

#include "tarvos/client/tarvos_exception.h"
#include "tarvos/client/trace_call.h"

namespace velmora::standalone {

// Posts go through a REST client that init builds and keeps, so init has to succeed before post
// can reach the network. In post the handlers do not throw: they turn what went wrong into a
// stored TarvosException, and the shared tail writes the trace before raising it.
TarvosClientConfig::TarvosClientConfig(QString uri, QString code)
    : _uri(std::move(uri)),
      _code(std::move(code)),
      _logger(loggerName15(QStringLiteral("TarvosClientConfig"))) {}

void TarvosClientConfig::init() {
    try {
        _client = std::make_unique<RestApiClient>(_uri);
    } catch (const std::exception& e) {
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        throw TarvosException(QStringLiteral("C002"), QStringLiteral("Init rest client2"));
    }
}

QCoro::Task<RestResult> TarvosClientConfig::post(QString path, int seconds, QByteArray body) {
    TraceCall trace(QStringLiteral("POST: ") + _uri + path);
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing client takes the generic handler below: the
        // reason is logged and the caller gets C002 with the path.
        if (!_client) throw std::runtime_error("no HTTP client for " + _uri.toStdString());
        auto call = _client->post(path, body, std::chrono::seconds(seconds));
        RestResult result = co_await std::move(call);
        co_return result;
    } catch (const RestTransportError& e) {
        trace.append("|FAILED");
        const TarvosException failed(QStringLiteral("C002"), e.message());
        trace.appendException(failed);
        failure = std::make_exception_ptr(failed);
    } catch (const RestTimeoutError&) {
        trace.appendTimeout(seconds);
        failure =
            std::make_exception_ptr(TarvosException(QStringLiteral("C001"), QStringLiteral("Timeout2")));
    } catch (const std::exception& e) {
        trace.append("|EXC.EXC: ");
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        failure = std::make_exception_ptr(
            TarvosException(QStringLiteral("C002"), QStringLiteral("POST3 service ") + path));
    }
    // Reached only after a handler has set failure, because success leaves through co_return. That
    // order matters, since rethrow_exception must not be given a null pointer.
    trace.traceCall(_logger, TraceCall::requestText(body), std::nullopt);
    std::rethrow_exception(failure);
}

}  // namespace velmora::standalone
