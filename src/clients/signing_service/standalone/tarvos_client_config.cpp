// The remote signing endpoint of the standalone interface.
#include "clients/signing_service/standalone/tarvos_client_config.h"

#include "clients/signing_service/standalone/trace_call.h"

namespace velmora::standalone {

// Binds the shared endpoint to this twin: post hands its arguments unchanged to the base class's
// postWithin, which calls back startPostTrace for the trace, so the wait limit, the failure
// mapping and the logging all stay in the base.
TarvosClientConfig::TarvosClientConfig(QString uri, QString code)
    : TarvosEndpoint(std::move(uri), std::move(code)) {}

QCoro::Task<RestResult> TarvosClientConfig::post(QString path, int seconds, QByteArray body,
                                                 qint64 maxAnswerBytes, TransferWatch* watch,
                                                 TaskToken owner) {
    return postWithin(std::move(path), seconds, std::move(body), maxAnswerBytes, watch, std::move(owner));
}

// The base address and the path are joined with nothing between them, so the path must bring its
// own leading slash.
std::unique_ptr<tarvos::CallTrace> TarvosClientConfig::startPostTrace(const QString& path) const {
    return std::make_unique<TraceCall>(QStringLiteral("POST: ") + uri() + path);
}

}  // namespace velmora::standalone
