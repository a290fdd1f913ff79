// What both twins of TarvosClientConfig share: the base address, the service code, the HTTP client
// and the post with its failure mapping. The twins add their own post signature and trace form.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>

#include "clients/signing_service/call_trace.h"
#include "clients/transport/rest_api_client.h"
#include "core/logging/logger.h"

namespace velmora::tarvos {

class TarvosEndpoint {
public:
    virtual ~TarvosEndpoint() = default;

    // Builds the HTTP client; a base address the transport refuses ends it with TarvosException "C002"
    // "Init rest client2" (logged), and every later post then fails with "C002" "POST3 service <path>".
    void init();

    const QString& uri() const { return _uri; }
    const QString& code() const { return _code; }
    bool hasClient() const { return _client != nullptr; }

protected:
    TarvosEndpoint(QString uri, QString code);

    // POSTs the JSON text `body` to `path` and waits at most `seconds` for an answer of at most
    // `maxAnswerBytes` (for a call whose request or answer may be large, `seconds` of silence, up to the
    // call's ceiling: RestApiClient::post). Failures arrive as TarvosException: "C001" "Timeout2";
    // "C005" "SlowLink" for a call whose bytes kept moving until its ceiling; "C002" with the answer's
    // reason phrase, "NO.RESPONSE", or "ANSWER.TOO.LARGE" for an answer past that cap; "C002" "POST3
    // service <path>" for anything else. A failed call writes one trace line (the twin's form) with the
    // masked body and no answer; a successful one writes nothing. `watch` and `owner` as for
    // RestApiClient::post.
    QCoro::Task<RestResult> postWithin(QString path, int seconds, QByteArray body, qint64 maxAnswerBytes,
                                       TransferWatch* watch = nullptr, TaskToken owner = {});

    // The twin's trace of a post to `path` (its tag, the base address and the path).
    virtual std::unique_ptr<CallTrace> startPostTrace(const QString& path) const = 0;

private:
    QString _uri;
    QString _code;
    std::unique_ptr<RestApiClient> _client;
    Logger _logger;
};

}  // namespace velmora::tarvos
