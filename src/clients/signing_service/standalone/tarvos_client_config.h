// One endpoint of the remote signing service (standalone twin): its base address, its service code, the
// two flags of the login loops, and its HTTP client. Every remote signing operation posts through it.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "clients/signing_service/tarvos_endpoint.h"

namespace velmora::standalone {

class TarvosClientConfig : public tarvos::TarvosEndpoint {
public:
    TarvosClientConfig(QString uri, QString code);

    // POSTs the JSON text `body` to `path` and waits at most `seconds` for an answer of at most
    // `maxAnswerBytes`, or longer while bytes move (see TarvosEndpoint::postWithin, with `watch` and
    // `owner`); the trace tag is "POST: ".
    QCoro::Task<RestResult> post(QString path, int seconds, QByteArray body,
                                 qint64 maxAnswerBytes = AnswerLimits::kSmall, TransferWatch* watch = nullptr,
                                 TaskToken owner = {});

    bool enabled = false;
    bool tried = false;

protected:
    std::unique_ptr<tarvos::CallTrace> startPostTrace(const QString& path) const override;
};

}  // namespace velmora::standalone
