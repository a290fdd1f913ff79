// The process twin of the remote signing endpoint.
#include "clients/signing_service/process/tarvos_client_config.h"

#include "clients/signing_service/process/trace_call.h"

namespace velmora::process {

// Binds the shared endpoint base to the process interface: post passes each request to postWithin
// with the fixed time-out and the caller's answer limit, and startPostTrace supplies a TraceCall,
// the process form of the trace.
TarvosClientConfig::TarvosClientConfig(QString uri, QString code)
    : TarvosEndpoint(std::move(uri), std::move(code)) {}

QCoro::Task<RestResult> TarvosClientConfig::post(QString path, QByteArray body, qint64 maxAnswerBytes) {
    return postWithin(std::move(path), kTimeoutSeconds, std::move(body), maxAnswerBytes);
}

std::unique_ptr<tarvos::CallTrace> TarvosClientConfig::startPostTrace(const QString& path) const {
    return std::make_unique<TraceCall>(QStringLiteral("POST.CALL: ") + uri() + path);
}

}  // namespace velmora::process
