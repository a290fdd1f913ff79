// One endpoint of the remote signing service in the process interface: base address, service code and
// HTTP client (no login flags). Its post waits 5 seconds at most (5 seconds of silence, for a call whose
// request or answer may be large).
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "clients/signing_service/tarvos_endpoint.h"

namespace velmora::process {

class TarvosClientConfig : public tarvos::TarvosEndpoint {
public:
    static constexpr int kTimeoutSeconds = 5;

    TarvosClientConfig(QString uri, QString code);

    // As the standalone post, with the trace tag "POST.CALL: ", the process trace form and the fixed
    // time-out.
    QCoro::Task<RestResult> post(QString path, QByteArray body, qint64 maxAnswerBytes = AnswerLimits::kSmall);

protected:
    std::unique_ptr<tarvos::CallTrace> startPostTrace(const QString& path) const override;
};

}  // namespace velmora::process
