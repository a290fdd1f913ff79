// The remote signing endpoint both twins share, and its post.
#include "clients/signing_service/tarvos_endpoint.h"

#include <chrono>
#include <exception>

#include "clients/signing_service/post_failure.h"
#include "clients/signing_service/standalone/trace_call.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::tarvos {

// Holds one service address with its HTTP client and carries the posts sent to it. init has to
// build the client first; until then a post fails without reaching the network. postWithin opens
// the twin's trace, awaits the transport and, if anything is thrown, maps it to one
// TarvosException, writes the trace and throws the mapped error.
TarvosEndpoint::TarvosEndpoint(QString uri, QString code)
    : _uri(std::move(uri)),
      _code(std::move(code)),
      _logger(loggerName15(QStringLiteral("TarvosClientConfig"))) {}

void TarvosEndpoint::init() {
    try {
        _client = std::make_unique<RestApiClient>(_uri);
    } catch (const std::exception& e) {
        // The endpoint can never call out: from here on its address is only shown, so it loses any
        // "user:password@" part that traces would otherwise print.
        _uri = RestApiClient::withoutUserInfo(_uri);
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        // The transport's own text goes to the log only; the caller gets this fixed code and
        // message.
        throw TarvosException(QStringLiteral("C002"), QStringLiteral("Init rest client2"));
    }
}

QCoro::Task<RestResult> TarvosEndpoint::postWithin(QString path, int seconds, QByteArray body,
                                                   qint64 maxAnswerBytes, TransferWatch* watch,
                                                   TaskToken owner) {
    const std::unique_ptr<CallTrace> trace = startPostTrace(path);
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing client takes the same mapping and trace as a failed
        // call.
        if (!_client) throw std::runtime_error("no HTTP client for " + _uri.toStdString());
        const std::chrono::seconds timeout(seconds);
        // The path and body are passed without a move because the failure steps below still read
        // them; owner is not needed again.
        auto call = _client->post(path, body, timeout, maxAnswerBytes, RestApiClient::Bearer::WhenHeld,
                                  RestApiClient::Parse::OnArrival, nullptr, watch, std::move(owner));
        RestResult result = co_await std::move(call);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    const TarvosException mapped = mapPostFailure(std::move(failure), path, seconds, *trace, _logger);
    trace->traceCall(_logger, standalone::TraceCall::requestText(body), std::nullopt);
    throw mapped;
}

}  // namespace velmora::tarvos
