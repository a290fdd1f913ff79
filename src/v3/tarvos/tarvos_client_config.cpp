// The process twin of the remote signing endpoint.
#include "v3/tarvos/tarvos_client_config.h"

#include <chrono>
#include <exception>

#include "tarvos/client/post_failure.h"
#include "tarvos/client/trace_call.h"
#include "v3/tarvos/trace_call.h"

namespace velmora::process {

// Holds one signing-service endpoint and sends its POST calls. The constructor only stores values;
// init makes the HTTP client and has to run before post. Whatever is thrown during a call, a
// missing client included, is mapped to a TarvosException, traced with the request and thrown to
// the awaiting caller.
TarvosClientConfig::TarvosClientConfig(QString uri, QString code)
    : _uri(std::move(uri)),
      _code(std::move(code)),
      _logger(loggerName15(QStringLiteral("TarvosClientConfig"))) {}

void TarvosClientConfig::init() {
    try {
        _client = std::make_unique<RestApiClient>(_uri);
    } catch (const std::exception& e) {
        // The exception thrown next carries fixed text, so the transport's own reason is found
        // only in this log line.
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        throw TarvosException(QStringLiteral("C002"), QStringLiteral("Init rest client2"));
    }
}

QCoro::Task<RestResult> TarvosClientConfig::post(QString path, QByteArray body) {
    TraceCall trace(QStringLiteral("POST.CALL: ") + _uri + path);
    std::exception_ptr failure;
    try {
        if (!_client) throw std::runtime_error("no HTTP client for " + _uri.toStdString());
        auto call = _client->post(path, body, std::chrono::seconds(kTimeoutSeconds));
        RestResult result = co_await std::move(call);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    const TarvosException mapped = tarvos::mapPostFailure(failure, path, kTimeoutSeconds, trace, _logger);
    trace.traceCall(_logger, standalone::TraceCall::requestText(body), std::nullopt);
    throw mapped;
}

}  // namespace velmora::process
