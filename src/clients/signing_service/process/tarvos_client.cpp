// The remote signing operations of the process interface.
#include "clients/signing_service/process/tarvos_client.h"

#include <exception>
#include <optional>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/client_calls.h"
#include "clients/signing_service/process/tarvos_requests.h"
#include "clients/signing_service/process/trace_call.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"
#include "core/utils/pauses.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/account_credentials.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/wire/wire_json.h"

namespace velmora::process {

namespace {

using tarvos::appendRefused;
using tarvos::encodeBody;
using tarvos::errorText;
using tarvos::orNull;

// Sends the process interface's requests to the remote signing service and turns their outcomes
// into answer objects, with a trace line for each signer or session call that completes. getSigner
// talks to the endpoint it is given, while openSession and closeSession share sessionCall, which
// uses the current endpoint, so one must have been set before them. Ordinary failures come back as
// failed answers, so callers test the answer's success flag instead of catching.
constexpr const char* kDiscoveryPath = "/v1/sign/authentication/discovery";
constexpr const char* kGetSignerPath = "/v1/sign/signature/getSigner";
constexpr const char* kOpenSessionPath = "/v1/sign/authentication/openSignatureSession";
constexpr const char* kCloseSessionPath = "/v1/sign/authentication/closeSignatureSession";

// The session-closing body: the standalone one, {"AccountCredentials" (five keys), "sessionId"}.
struct CloseSessionRequest {
    QString userid;
    QString password;
    QString sessionId;
    Json toJson() const {
        Json body = Json::object();
        body["AccountCredentials"] = tarvos::accountCredentials(userid, password);
        body["sessionId"] = sessionId.toStdString();
        return body;
    }
    // Gives only the type name because sessionCall writes this text to the trace, and the password
    // and session id must stay out of it.
    QString toString() const { return QStringLiteral("CloseSessionRequest"); }
};

}  // namespace

TarvosClient& TarvosClient::instance() {
    static TarvosClient client;
    return client;
}

TarvosClient::TarvosClient() : _logger(loggerName15(QStringLiteral("TarvosClient"))) {
    // Makes the configuration exist as soon as the client does, before any request needs an
    // endpoint.
    TarvosConfig::instance();
}

QCoro::Task<TarvosDiscoveryResponse> TarvosClient::discovery() {
    // discover runs this callback inside its own try block, so an error while building or sending
    // the body also ends in the built-in answer.
    return tarvos::discover<TarvosDiscoveryResponse, TraceCall>(_logger, [] {
        Json body = Json::object();
        tarvos::appendClientFields(body);
        return TarvosConfig::instance().discoveryClient->post(QString::fromLatin1(kDiscoveryPath),
                                                              encodeBody(body));
    });
}

QCoro::Task<TarvosGetSignerResponse> TarvosClient::getSigner(Endpoint endpoint, SignerBean* bean) {
    TraceCall trace(QStringLiteral("TARVOS.GET.SIGNER ") + bean->actorId + QLatin1Char('|') +
                    endpoint->uri());
    // The bean is not read after this line; the rest of the call, including the trace written
    // after the waits, works from request.
    const GetSignerRequest request{bean->actorId, bean->password};
    TarvosGetSignerResponse answer;
    std::optional<QString> transport;
    try {
        // The account carries the settings document: megabytes on a slow link.
        auto call = endpoint->post(QString::fromLatin1(kGetSignerPath), encodeBody(request.toJson()),
                                   AnswerLimits::kAccount);
        const RestResult result = co_await std::move(call);
        // Stored before the body is read, so the trace still shows the transport's answer when
        // reading it fails. It stays absent when the post itself fails.
        transport = result.toString();
        auto reading = tarvos::readAnswer<TarvosGetSignerResponse>(result);
        answer = co_await std::move(reading);
        if (answer.success) {
            trace.success = true;
            trace.append(QLatin1Char('|') + answer.customerCode + QStringLiteral("|RES.OK"));
        } else {
            // A refusal is not an exception: the answer goes back as the service gave it, with its
            // own error code, and trace.success stays false.
            appendRefused(trace, answer);
        }
    } catch (...) {
        // Must run before failedCall, so that a cancelled wait leaves the coroutine instead of
        // being traced and answered as a failed call.
        passOnCancellation();
        // The C002 applies only to errors without a code of their own: a TarvosException with C001
        // gives an answer with C001, a WireFormatError one with C002 and its text.
        answer = tarvos::failedCall<TarvosGetSignerResponse>(trace, _logger, true, QStringLiteral("C002"));
    }
    trace.traceCall(_logger, request.toString(), transport);
    co_return answer;
}

// Common course of opening and closing a session. Request has to offer userid, toJson and
// toString; Answer has to offer fromJson, toString and success, and work with failedAnswer and
// appendRefused.
template <typename Answer, typename Request>
QCoro::Task<Answer> TarvosClient::sessionCall(QString tag, Request request, QString path) {
    // Resolved outside the try block, so a missing current endpoint raises TarvosException C002 to
    // the caller and leaves no trace line.
    TarvosClientConfig& endpoint = TarvosConfig::instance().current();
    // The tag brings its own trailing space: "TARVOS.OPEN.SESSION " with userid 42 starts the line
    // as "TARVOS.OPEN.SESSION 42|", followed by the endpoint's address.
    TraceCall trace(tag + request.userid + QLatin1Char('|') + endpoint.uri());
    Answer answer;
    std::optional<QString> answerText;
    try {
        auto call = endpoint.post(path, encodeBody(request.toJson()));
        const RestResult result = co_await std::move(call);
        answerText = result.toString();
        answer = Answer::fromJson(result.jsonObject());
        // Replaces the transport's text once parsing has succeeded; if fromJson throws a plain
        // std::exception, the transport's text is what gets traced.
        answerText = answer.toString();
        if (answer.success) {
            trace.success = true;
            trace.append("|RES.OK");
        } else {
            appendRefused(trace, answer);
        }
    } catch (const TarvosException& e) {
        trace.appendException(e);
        answer = failedAnswer<Answer>(e.code(), e.message());
        // The trace shows the failed answer built here, even if a transport text had been stored
        // before.
        answerText = answer.toString();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        // answerText is left alone here: absent when the post failed, the transport's text when
        // reading the answer failed.
        answer = failedAnswer<Answer>(QStringLiteral("C002"), errorText(e));
    }
    trace.traceCall(_logger, request.toString(), answerText);
    co_return answer;
}

// Does not write to the bean. The bean->session that closeSession reads has to be filled elsewhere
// before the session can be closed.
QCoro::Task<TarvosOpenSessionResponse> TarvosClient::openSession(SignerBean* bean) {
    auto call = sessionCall<TarvosOpenSessionResponse>(
        QStringLiteral("TARVOS.OPEN.SESSION "),
        OpenSessionRequest{bean->actorId, bean->password, bean->signaturePassword},
        QString::fromLatin1(kOpenSessionPath));
    co_return co_await std::move(call);
}

QCoro::Task<TarvosResponse> TarvosClient::closeSession(SignerBean* bean) {
    // The session id is sent as it stands in the bean, without a check that a session was opened.
    auto call = sessionCall<TarvosResponse>(
        QStringLiteral("TARVOS.CLOSE.SESSION "),
        CloseSessionRequest{bean->actorId, bean->password, bean->session.sessionId},
        QString::fromLatin1(kCloseSessionPath));
    co_return co_await std::move(call);
}

}  // namespace velmora::process
