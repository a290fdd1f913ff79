// One endpoint of the remote signing service in the process interface: base address, service code and
// HTTP client (no login flags). Its post always waits 5 seconds at most.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>

#include "helpers/utils/logger.h"
#include "tarvos/client/rest_api_client.h"

namespace velmora::process {

class TarvosClientConfig {
public:
    static constexpr int kTimeoutSeconds = 5;

    TarvosClientConfig(QString uri, QString code);

    // TarvosException "C002" "Init rest client2" for an address the transport refuses (logged).
    void init();
    // As the standalone post, with the trace tag "POST.CALL: " and the fixed time-out.
    QCoro::Task<RestResult> post(QString path, QByteArray body);

    const QString& uri() const { return _uri; }
    const QString& code() const { return _code; }

private:
    QString _uri;
    QString _code;
    std::unique_ptr<RestApiClient> _client;
    Logger _logger;
};

}  // namespace velmora::process
