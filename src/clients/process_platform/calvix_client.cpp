// The process platform client: authentication, configuration, case and document operations, and the
// pattern every operation follows.
#include "clients/process_platform/calvix_client.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "clients/account_identity.h"
#include "clients/process_platform/calvix_common.h"
#include "clients/process_platform/calvix_trace_call.h"
#include "clients/process_platform/document_content_stream.h"
#include "core/utils/off_thread.h"
#include "model/process_platform/calvix_exception.h"

namespace velmora {

using calvix::Json;
using calvix::TraceCall;

namespace {

const QString kMask = QString::fromLatin1(kSecretMask);

// One operation that follows the common pattern: trace, placeholder answer, one post, the answer
// parsed into its class, trace markers, a failed answer on any failure.
template <typename Answer>
struct Operation {
    QString tag;
    // nullopt when an outside value could not form a path segment: nothing is sent.
    std::optional<QString> path;
    int seconds = 10;
    // The largest answer the operation takes.
    qint64 maxAnswerBytes = AnswerLimits::kSmall;
    RestApiClient::Bearer bearer = RestApiClient::Bearer::WhenHeld;
    RestApiClient::Parse parse = RestApiClient::Parse::OnArrival;
    // Follows the call's bytes (a document or case on its way); not owned.
    TransferWatch* watch = nullptr;
    QString genericCode;
    QString genericMessage;
    // Trace marker of a caught CalvixException.
    QString exceptionKind = QStringLiteral("ZQT");
    bool acceptNoData = false;
    // The masked request, for operations whose failure lines show it.
    std::optional<QString> failureRequest;
    // Runs after the post returned, before parsing.
    std::function<void(const RestResult&)> onPosted;
    // Runs on the answer read, before it is traced: may turn an accepted answer into a refusal.
    std::function<void(Answer&)> onRead;
    // Replaces the "|OK" marker of an accepted answer.
    std::function<void(Answer&, TraceCall&)> onAccepted;
    // Runs for a refused answer before its SEVERE line.
    std::function<void(Answer&)> onRefused;
    // Runs when the answer came but could not be read.
    std::function<void()> onUnreadable;
    // The refused answer's SEVERE line shows no answer.
    bool refusedWithoutAnswer = false;
    // Takes the answer's body as it arrives (a document download's).
    std::shared_ptr<DocumentContentStream> stream;
};

template <typename Answer>
Answer parseAnswer(const RestResult& result, bool acceptNoData) {
    if (result.body.trimmed().isEmpty()) {
        if (acceptNoData) return Answer::fromJson(nullptr);
        throw wire::WireFormatError(QStringLiteral("the answer has no data"));
    }
    const Json& data = result.jsonObject();
    return Answer::fromJson(&data);
}

// The answer's model. A large answer (a case with its documents) is read into it on a worker: turning
// megabytes of Base64 text into the model's text would pause the window.
// A document download's text was decoded into the document's bytes as its body arrived (`stream`); the
// answer is read from what the stream kept (CalvixContentResponse::fromStream), which is small.
template <typename Answer>
QCoro::Task<Answer> modelOf(RestResult posted, bool acceptNoData,
                            std::shared_ptr<DocumentContentStream> stream) {
    constexpr bool fromStream = std::is_same_v<Answer, CalvixContentResponse>;
    if (posted.body.size() <= AnswerLimits::kParseOnWorker) {
        if constexpr (fromStream) co_return Answer::fromStream(std::move(posted.body), acceptNoData, *stream);
        co_return parseAnswer<Answer>(posted, acceptNoData);
    }
    // What the reading raises is raised again here.
    auto reading = offThread([posted = std::move(posted), acceptNoData, stream]() mutable {
        if constexpr (fromStream) return Answer::fromStream(std::move(posted.body), acceptNoData, *stream);
        return parseAnswer<Answer>(posted, acceptNoData);
    });
    Answer answer = co_await std::move(reading);
    co_return answer;
}

template <typename Answer>
QCoro::Task<Answer> runOperation(CalvixClientConfig* endpoint, Operation<Answer> op, QByteArray body) {
    const Logger& logger = CalvixClient::instance().logger();
    TraceCall trace(op.tag);
    Answer result = Answer::empty();
    try {
        if (!op.path) throw std::invalid_argument("an outside value cannot form a path segment");
        RestResult posted;
        {
            // The call ends here with its frames, so the answer's body has one owner when it is read.
            auto call = endpoint->post(*op.path, op.seconds, body, op.maxAnswerBytes, op.bearer, op.parse,
                                       op.stream.get(), op.watch);
            posted = co_await std::move(call);
        }
        if (op.onPosted) op.onPosted(posted);
        auto reading = modelOf<Answer>(std::move(posted), op.acceptNoData, op.stream);
        result = co_await std::move(reading);
        if (op.onRead) op.onRead(result);
        trace.append(QStringLiteral("|")).append(result.success);
        trace.success = result.success;
        if (result.success) {
            if (op.onAccepted)
                op.onAccepted(result, trace);
            else
                trace.append("|OK");
            VLOG_FINE(logger, trace.debug());
        } else {
            if (op.onRefused) op.onRefused(result);
            trace.append(QStringLiteral("|RES.KO: ") + orNull(result.errorCode) + QLatin1Char('|') +
                         orNull(result.errorMessage));
            trace.traceCall(
                logger, std::nullopt,
                op.refusedWithoutAnswer ? std::nullopt : std::optional<QString>(result.describe()));
        }
    } catch (const CalvixException& e) {
        trace.appendException(e, op.exceptionKind);
        result = Answer::error(e.code(), e.message());
        result.errorStatus = e.httpStatus();
        if (op.failureRequest)
            trace.traceCall(logger, op.failureRequest, result.describe());
        else
            VLOG_SEVERE(logger, trace.debug());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        if (op.onUnreadable) op.onUnreadable();
        result = Answer::error(op.genericCode, op.genericMessage);
        if (op.failureRequest)
            trace.traceCall(logger, op.failureRequest, result.describe());
        else
            VLOG_SEVERE(logger, trace.debug());
    }
    co_return result;
}

QByteArray encode(const Json& body) {
    return QByteArray::fromStdString(body.dump());
}

// `body` with the Base64 of `bytes` as the value of `key` (the key kept where it stands), the bytes let go
// as soon as they are encoded. As long to make as the bytes are large: callers make it on the pool.
Json withBase64(Json body, const char* key, QByteArray bytes) {
    const QByteArray base64 = bytes.toBase64();
    bytes = QByteArray();
    body[key] = std::string(base64.constData(), static_cast<std::size_t>(base64.size()));
    return body;
}

// An outside value (tenant, brand, case or document id) as one percent-encoded path segment. Values that
// look like a path or carry a query or fragment are refused outright rather than encoded: no platform
// id has them, and refusing keeps the endpoint beyond doubt.
std::optional<QString> segment(const QString& value) {
    for (const QChar c : value)
        if (c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c.category() == QChar::Other_Control)
            return std::nullopt;
    if (value.contains(QStringLiteral(".."))) return std::nullopt;
    return RestApiClient::encodePathSegment(value);
}

}  // namespace

CalvixClient::CalvixClient() : _logger(loggerName15(QStringLiteral("CalvixClient"))) {
    // Creating the client creates the endpoint holder too.
    CalvixConfig::instance();
}

CalvixClient& CalvixClient::instance() {
    static CalvixClient client;
    return client;
}

void CalvixClient::resetForTests() {
    instance().accessToken.reset();
}

void CalvixClient::keepTokens(CalvixClientConfig* endpoint, const Oauth2Token& token) {
    accessToken = token.accessToken;
    endpoint->setTokens(
        BearerTokens{token.accessToken, token.refreshToken},
        [](const BearerTokens& refreshed) { CalvixClient::instance().accessToken = refreshed.accessToken; });
}

void CalvixClient::dropTokens(CalvixClientConfig* endpoint) {
    accessToken.reset();
    endpoint->clearTokens();
}

QCoro::Task<BrandConfResponse> CalvixClient::getBrandConf(CalvixClientConfig* endpoint, QString tenant,
                                                          QString brand) {
    Operation<BrandConfResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.BRAND.GET |") + tenant + QLatin1Char('|') + brand + QLatin1Char('|') +
             endpoint->uri() + QLatin1Char('|');
    const auto t = segment(tenant);
    const auto b = segment(brand);
    if (t && b)
        op.path =
            QStringLiteral("/api/v2/brands/conf/") + *t + QLatin1Char('/') + *b + QStringLiteral("/get");
    op.seconds = 10;
    op.genericCode = QStringLiteral("A.BRAND");
    op.genericMessage = QStringLiteral("Get ") + tenant + QLatin1Char('/') + brand + QStringLiteral(" error");
    op.onAccepted = [](BrandConfResponse& answer, TraceCall& trace) {
        trace.append(QStringLiteral("|OK:") + answer.brand.brandCode);
    };
    op.refusedWithoutAnswer = true;
    auto run = runOperation(endpoint, std::move(op), QByteArray());
    co_return co_await std::move(run);
}

QCoro::Task<Oauth2TokenResponse> CalvixClient::getOauth2Token(CalvixClientConfig* endpoint, QString tenant,
                                                              QString code) {
    Json body = Json::object();
    body["grant_type"] = "authorization_code";
    body["scope"] = "SIGNER";
    body["tenant"] = tenant.toStdString();
    body["code"] = code.toStdString();
    calvix::appendCommonFields(body);

    Operation<Oauth2TokenResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.OAUTH2.TOKEN.GET ");
    op.path = QStringLiteral("/api/v2/authentication/oauth2/token");
    op.seconds = 25;
    op.genericCode = QStringLiteral("A.OAUTH2");
    op.genericMessage = QStringLiteral("Oauth2 token generic error");
    op.onPosted = [this](const RestResult& posted) {
        VLOG_FINE(_logger, QStringLiteral("CHIAMATA.FATTA [") + maskedBodyText(posted.body, kCalvixLogMask) +
                               QLatin1Char(']'));
    };
    op.onAccepted = [this, endpoint](Oauth2TokenResponse& answer, TraceCall& trace) {
        keepTokens(endpoint, answer.token);
        trace.append(QStringLiteral("|OK|TOKEN: |") + kMask + QLatin1Char('|'));
        if (answer.token.info)
            trace.append(answer.token.info->actorId + QLatin1Char('|') + answer.token.info->actionCode +
                         QLatin1Char('|'));
    };
    op.onRefused = [this, endpoint](Oauth2TokenResponse&) { dropTokens(endpoint); };
    // An answer that cannot be read says nothing of the earlier token: it is dropped like a refusal.
    op.onUnreadable = [this, endpoint] { dropTokens(endpoint); };
    // The exchange of a new launch code stands on its own: an earlier case's token never goes with it.
    op.bearer = RestApiClient::Bearer::Never;
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

QCoro::Task<AccountInfoResponse> CalvixClient::getAccountInfo(CalvixClientConfig* endpoint, QString tenant,
                                                              QString accountId) {
    Json body = Json::object();
    body["tenant"] = tenant.toStdString();
    body["accountId"] = accountId.toStdString();
    body["profiled"] = "true";
    body["cert"] = "chain";
    body["token"] = "true";
    body["perm"] = "true";
    body["counts"] = "true";
    body["settings"] = "true";
    calvix::appendCommonFields(body);

    Operation<AccountInfoResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.ACCOUNT.GET |") + tenant + QLatin1Char('|') + accountId +
             QLatin1Char('|') + endpoint->uri() + QLatin1Char('|');
    op.path = QStringLiteral("/api/v2/accounts/info/get");
    op.seconds = 10;
    // The account carries the actor's settings document: megabytes on a slow link.
    op.maxAnswerBytes = AnswerLimits::kAccount;
    op.genericCode = QStringLiteral("A.ACCOUNT");
    op.genericMessage = QStringLiteral("Get account ") + accountId + QStringLiteral(" error");
    // An account only when the platform names it, as for the remote signing service's account.
    op.onRead = [](AccountInfoResponse& answer) {
        if (!answer.success) return;
        if (const auto refusal =
                unnamedAccountRefusal(answer.account.userId, answer.errorCode, answer.errorMessage))
            answer = AccountInfoResponse::error(refusal->code, refusal->message.value_or(QString()));
    };
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

QCoro::Task<SignatureTokenResponse> CalvixClient::getSignatureToken(CalvixClientConfig* endpoint,
                                                                    QString tenant, QString signerId,
                                                                    QString clientData, QString providerCode,
                                                                    QString salt) {
    Json body = Json::object();
    body["tenant"] = tenant.toStdString();
    body["signerId"] = signerId.toStdString();
    body["clientData"] = clientData.toStdString();
    body["signatureProvider"] = providerCode.toStdString();
    body["salt"] = salt.toStdString();
    calvix::appendCommonFields(body);

    Operation<SignatureTokenResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.SIGNATURE.TOKEN.GET [") + kMask + QLatin1Char(']');
    op.path = QStringLiteral("/api/v2/authentication/signature/token");
    op.seconds = 10;
    op.genericCode = QStringLiteral("A.SIGNT");
    op.genericMessage = QStringLiteral("Signature token generic error");
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

QCoro::Task<SPIDSignRequestResponse> CalvixClient::spidLogin(CalvixClientConfig* endpoint,
                                                             SPIDSignRequestRequest request) {
    const Json body = request.toJson();
    Operation<SPIDSignRequestResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.SPID.LOGIN ") + request.clientCode + QLatin1Char('|') +
             endpoint->uri() + QStringLiteral(" [") + kMask + QLatin1Char(']');
    op.path = QStringLiteral("/api/v2/authentication/spid/login/request");
    op.seconds = 10;
    op.genericCode = QStringLiteral("A.SPID");
    op.genericMessage = QStringLiteral("Spid login generic error");
    op.failureRequest = maskedJsonText(body, kCalvixLogMask);
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

QCoro::Task<CalvixCaseResponse> CalvixClient::getCase(CalvixClientConfig* endpoint, QString caseId,
                                                      QString recipientId, TransferWatch* watch) {
    Json body = Json::object();
    body["recipientId"] = recipientId.toStdString();
    calvix::appendCommonFields(body);

    Operation<CalvixCaseResponse> op;
    op.tag = QStringLiteral("CLX.CLIENT.CASE.GET [") + caseId + QLatin1Char('|') + kMask + QLatin1Char(']');
    if (const auto c = segment(caseId))
        op.path = QStringLiteral("/api/v2/cases/case/") + *c + QStringLiteral("/get");
    op.seconds = 25;
    op.maxAnswerBytes = AnswerLimits::kDocument;
    op.genericCode = QStringLiteral("A.PROCESS");
    op.genericMessage = QStringLiteral("Get process generic error");
    op.exceptionKind = QStringLiteral("XQE");
    op.watch = watch;
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

namespace {
const QString kDocumentTag = QStringLiteral("CLX.CLIENT.DOCUMENT.GET [") + kMask + QLatin1Char(']');
}

QCoro::Task<CalvixContentResponse> CalvixClient::getDocument(CalvixClientConfig* endpoint, QString caseId,
                                                             QString documentId, TransferWatch* watch) {
    Json body = Json::object();
    calvix::appendCommonFields(body);

    Operation<CalvixContentResponse> op;
    op.tag = kDocumentTag;
    const auto c = segment(caseId);
    const auto d = segment(documentId);
    if (c && d)
        op.path = QStringLiteral("/api/v2/documents/case/") + *c + QStringLiteral("/document/") + *d +
                  QStringLiteral("/download");
    op.seconds = 25;
    op.maxAnswerBytes = AnswerLimits::kDocument;
    // The document's text is decoded as the answer arrives: the Base64 is never held.
    op.parse = RestApiClient::Parse::ByCaller;
    op.stream = std::make_shared<DocumentContentStream>();
    op.genericCode = QStringLiteral("A.DOCUMENT");
    op.genericMessage = QStringLiteral("Get document generic error");
    op.acceptNoData = true;
    op.watch = watch;
    auto run = runOperation(endpoint, std::move(op), encode(body));
    co_return co_await std::move(run);
}

QCoro::Task<CalvixResponse> CalvixClient::putProcess(CalvixClientConfig* endpoint, QString tenant,
                                                     QString caseUuid, QByteArray caseText,
                                                     TransferWatch* watch) {
    Json body = Json::object();
    body["tenant"] = tenant.toStdString();
    body["caseUuid"] = caseUuid.toStdString();
    body["contentB64"] = "";
    calvix::appendCommonFields(body);

    Operation<CalvixResponse> op;
    op.tag = kDocumentTag;
    op.path = QStringLiteral("/api/v2/external/case/put");
    op.seconds = 25;
    op.genericCode = QStringLiteral("A.PUTPROC");
    op.genericMessage = QStringLiteral("Put process generic error");
    op.acceptNoData = true;
    op.watch = watch;
    auto encoding = offThread([body = std::move(body), caseText = std::move(caseText)]() mutable {
        return encode(withBase64(std::move(body), "contentB64", std::move(caseText)));
    });
    QByteArray encoded = co_await std::move(encoding);
    auto run = runOperation(endpoint, std::move(op), std::move(encoded));
    co_return co_await std::move(run);
}

QCoro::Task<CalvixResponse> CalvixClient::putDocument(CalvixClientConfig* endpoint, QString tenant,
                                                      QString caseUuid, QString docUuid, QByteArray document,
                                                      TransferWatch* watch) {
    Json body = Json::object();
    body["tenant"] = tenant.toStdString();
    body["caseUuid"] = caseUuid.toStdString();
    body["docUuid"] = docUuid.toStdString();
    body["content"] = "";
    calvix::appendCommonFields(body);

    Operation<CalvixResponse> op;
    op.tag = kDocumentTag;
    op.path = QStringLiteral("/api/v2/external/case/doc/put");
    op.seconds = 25;
    op.genericCode = QStringLiteral("A.PUTDOC");
    op.genericMessage = QStringLiteral("Put document generic error");
    op.acceptNoData = true;
    op.watch = watch;
    // The document's Base64 in the body, and the body's text, take as long as the document is large (a
    // second for 40 MB): they are made on the pool, so that the window goes on meanwhile.
    auto encoding = offThread([body = std::move(body), document = std::move(document)]() mutable {
        return encode(withBase64(std::move(body), "content", std::move(document)));
    });
    QByteArray encoded = co_await std::move(encoding);
    auto run = runOperation(endpoint, std::move(op), std::move(encoded));
    co_return co_await std::move(run);
}

}  // namespace velmora
