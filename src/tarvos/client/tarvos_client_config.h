// One endpoint of the remote signing service (standalone twin): its base address, its service code, the
// two flags of the login loops, and its HTTP client. Every remote signing operation posts through it.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>

#include "helpers/utils/logger.h"
#include "tarvos/client/rest_api_client.h"

namespace velmora::standalone {

class TarvosClientConfig {
public:
    TarvosClientConfig(QString uri, QString code);

    // Builds the HTTP client; a base address the transport refuses ends it with TarvosException "C002"
    // "Init rest client2" (logged), and every later post then fails with "C002" "POST3 service <path>".
    void init();

    // POSTs the JSON text `body` to `path` and waits at most `seconds`. Failures arrive as
    // TarvosException: "C001" "Timeout2"; "C002" with the answer's reason phrase or "NO.RESPONSE";
    // "C002" "POST3 service <path>" for anything else. A failed call writes one SEVERE trace line with
    // the masked body; a successful one writes nothing.
    QCoro::Task<RestResult> post(QString path, int seconds, QByteArray body);

    const QString& uri() const { return _uri; }
    const QString& code() const { return _code; }
    bool hasClient() const { return _client != nullptr; }

    bool enabled = false;
    bool tried = false;

private:
    QString _uri;
    QString _code;
    std::unique_ptr<RestApiClient> _client;
    Logger _logger;
};

}  // namespace velmora::standalone
