// The process platform client: signature session, one-time codes, certificate status and the remote
// CAdES signature.
#include <openssl/rand.h>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_session_requests.h"
#include "clients/process_platform/calvix_trace_call.h"
#include "clients/signing_service/process/tarvos_requests.h"
#include "core/localization/locale_service.h"
#include "core/logging/traced_call.h"
#include "core/utils/pauses.h"
#include "core/utils/utils.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"

namespace velmora {

using calvix::Json;
using calvix::TraceCall;

namespace {

// Goes into the request body as the sender for the platform, SMS and e-mail channels, and smsTag
// prints it in the trace tag.
const QString kSender = QStringLiteral("Kelvaro");
// Stored in the session where the answer's uuid would go when the code travels by e-mail. Code
// that reads the session's otpUuid must therefore expect this marker as well as a real uuid.
const QString kViaEmail = QStringLiteral("via-email");

// Fills the places in trace tags and messages where a secret would stand. The text is constant, so
// it does not even show the length of what it replaces.
QString mask() {
    return QString::fromLatin1(kSecretMask);
}

QByteArray encode(const Json& body) {
    return QByteArray::fromStdString(body.dump());
}

// A failed answer of the remote signing answer family: not successful, elapsed 0, code and message.
template <typename Answer>
Answer failed(const QString& code, const QString& message) {
    // Works for any answer type with these four fields. The catch blocks use it to turn an
    // exception into an ordinary answer, so callers have one kind of failure to check.
    Answer answer;
    answer.success = false;
    answer.elapsed = 0;
    answer.errorCode = code;
    answer.errorMessage = message;
    return answer;
}

// The placeholder of the operations below: not successful, elapsed -1, no code or message.
template <typename Answer>
Answer placeholder() {
    // The elapsed value of -1 tells this apart from failed(), which sets 0. It is a starting value
    // only: a parsed answer or a failed one replaces it before the operation returns.
    Answer answer;
    answer.success = false;
    answer.elapsed = -1;
    return answer;
}

// Only extends the trace text. The caller still sets trace.success and writes the line itself.
void appendRefused(TraceCall& trace, const std::optional<QString>& code,
                   const std::optional<QString>& message) {
    trace.append(QStringLiteral("|RES.KO: ") + orNull(code) + QLatin1Char('|') + orNull(message));
}

// Uniform draws from the OpenSSL random source; rejection sampling keeps every value equally likely.
QString drawFrom(int length, int alphabetSize, char first) {
    // The largest multiple of alphabetSize that fits in the 256 values of a byte. For 10 symbols
    // it is 256 - 6 = 250, for 26 it is 256 - 22 = 234. alphabetSize must lie between 1 and 256:
    // zero would divide by zero, and a larger size would give a limit of 0 that rejects every
    // byte, so the loop would not end.
    const int limit = 256 - (256 % alphabetSize);
    QString out;
    out.reserve(length);
    unsigned char buffer[32];
    // One buffer of 32 bytes is normally enough for six symbols, but rejected bytes may use it up,
    // so the loop refills it until the length is reached. A length of zero draws nothing and
    // returns an empty string.
    while (out.size() < length) {
        // RAND_bytes returns 1 only on success. Going on after another result would build a code
        // from bytes that are not random.
        if (RAND_bytes(buffer, sizeof buffer) != 1) throw std::runtime_error("random source failed");
        for (unsigned char b : buffer) {
            // Without this skip the low symbols would come up more often. With 10 symbols, bytes
            // 250 to 255 would map to 0 to 5 and give those digits one extra chance each.
            if (b >= limit) continue;
            // The remainder is an offset from the first symbol: byte 137 with 10 symbols gives 7
            // and so '7', while byte 55 with 26 symbols gives 3 and so 'D'.
            out.append(QChar(first + b % alphabetSize));
            if (out.size() == length) break;
        }
    }
    return out;
}

}  // namespace

QString CalvixClient::generateOTP() {
    // The code stays a string from here on because leading zeros count: 004217 is a valid result
    // and would shrink to 4217 as a number.
    return drawFrom(6, 10, '0');
}

QString CalvixClient::generatePrefix() {
    return drawFrom(3, 26, 'A');
}

// Returns the platform's answer and copies nothing from it into the bean, so the caller has to
// take over the opened session. Both pointers must be non-null, since the tag reads them before
// the try block.
QCoro::Task<process::TarvosOpenSessionResponse> CalvixClient::openSession(CalvixClientConfig* endpoint,
                                                                          process::SignerBean* bean) {
    using Answer = process::TarvosOpenSessionResponse;
    TraceCall trace(QStringLiteral("CLX.CLIENT.SESSION.OPEN ") + bean->actorId + QLatin1Char('|') +
                    endpoint->uri() + QStringLiteral(" [") + mask() + QLatin1Char(']'));
    const CalvixOpenSessionRequest request(*bean);
    const Json body = request.toJson();
    Answer result = placeholder<Answer>();
    VLOG_FINE(_logger, trace.debug() + QStringLiteral(" --> [") + maskedJsonText(body, kCalvixLogMask) +
                           QLatin1Char(']'));
    try {
        auto call = endpoint->post(QStringLiteral("/api/v2/signature/session/open"), 10, encode(body));
        const RestResult posted = co_await std::move(call);
        // Reading the answer sits inside the try block, so a std::exception raised by an unusable
        // reply ends as a failed answer, just like a failed request.
        result = Answer::fromJson(posted.jsonObject());
        trace.append(QStringLiteral("|")).append(result.success);
        trace.success = result.success;
        if (result.success) {
            trace.append("|OK");
        } else {
            // A refusal is a normal answer and not an exception: the platform's own code and
            // message go back to the caller unchanged, and the trace records request and answer.
            appendRefused(trace, result.errorCode, result.errorMessage);
            trace.traceCall(_logger, request.toString(), result.toString());
        }
        VLOG_FINE(_logger, trace.debug());
    } catch (const CalvixException& e) {
        trace.appendException(e, QStringLiteral("ZQT"));
        result = failed<Answer>(e.code(), e.message());
        trace.traceCall(_logger, request.toString(), result.toString());
        VLOG_FINE(_logger, QStringLiteral("CLX.CLIENT.SESSION.OPEN.ERROR ") + e.code() + QLatin1Char('-') +
                               e.message());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        // The caller gets a fixed code and text. The exception's own words go only into the trace.
        result = failed<Answer>(QStringLiteral("A.OPEN"), QStringLiteral("Open session generic error"));
        VLOG_SEVERE(_logger, trace.debug());
    }
    co_return result;
}

QCoro::Task<process::TarvosResponse> CalvixClient::closeSession(CalvixClientConfig* endpoint,
                                                                process::SignerBean* bean) {
    using Answer = process::TarvosResponse;
    TraceCall trace(QStringLiteral("CLX.CLIENT.SESSION.CLOSE ") + bean->actorId + QLatin1Char('|') +
                    endpoint->uri() + QStringLiteral(" [") + mask() + QLatin1Char(']'));
    // The session id is read from the bean here, before the request is sent, so a later change to
    // the bean does not affect this call. Nothing below clears the id in the bean.
    const CalvixCloseSessionRequest request(*bean, bean->session.sessionId);
    Answer result;
    try {
        auto call =
            endpoint->post(QStringLiteral("/api/v2/signature/session/close"), 10, encode(request.toJson()));
        const RestResult posted = co_await std::move(call);
        result = Answer::fromJson(posted.jsonObject());
        trace.append(QStringLiteral("|")).append(result.success);
        trace.success = result.success;
        if (result.success) {
            trace.append("|OK");
            VLOG_FINE(_logger, trace.debug());
        } else {
            appendRefused(trace, result.errorCode, result.errorMessage);
            // Passes only the name of the answer type and no request text, so the trace has the
            // code and message but not the full exchange that openSession records.
            trace.traceCall(_logger, std::nullopt, QStringLiteral("TarvosResponse"));
        }
    } catch (const CalvixException& e) {
        trace.appendException(e, QStringLiteral("ZQT"));
        result = failed<Answer>(e.code(), e.message());
        VLOG_SEVERE(_logger, trace.debug());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        result = failed<Answer>(QStringLiteral("A.CLOSE"), QStringLiteral("Close session generic session"));
        VLOG_SEVERE(_logger, trace.debug());
    }
    co_return result;
}

namespace {

// The channel decides who makes the code. For sms and email this client draws it, for platform it
// draws only the prefix, and call draws nothing and refers to an earlier send through the
// session's otpUuid.
enum class OtpChannel { platform, sms, email, call };

// What differs between the operations apart from the channel's own branches. It is passed to the
// coroutine by value: the callers build it as a temporary that is gone before they await the task,
// so a reference would dangle.
struct OtpOperation {
    OtpChannel channel;
    QString tag;
    QString path;
    QString genericCode;
    QString genericMessage;
};

}  // namespace

// The four one-time-code operations share one flow; they differ in body, trace and what they keep.
static QCoro::Task<process::TarvosSendMeOTPResponse> runOtpOperation(CalvixClientConfig* endpoint,
                                                                     process::SignerBean* bean,
                                                                     OtpOperation op) {
    using Answer = process::TarvosSendMeOTPResponse;
    // This is a free function without access to the private _logger, so it borrows the client's
    // logger through the public accessor.
    const Logger& logger = CalvixClient::instance().logger();
    TraceCall trace(op.tag);
    Answer result = placeholder<Answer>();
    QString prefix;
    QString code;
    Json body = Json::object();
    // A prefix is drawn afresh for each send. A call has none, as it refers to a code that has
    // already been sent.
    if (op.channel != OtpChannel::call) prefix = CalvixClient::generatePrefix();
    if (op.channel == OtpChannel::sms || op.channel == OtpChannel::email) code = CalvixClient::generateOTP();
    switch (op.channel) {
        case OtpChannel::platform:
            body = CalvixSendOTPRequest{bean->actorId, kSender, prefix, QStringLiteral("false")}.toJson();
            break;
        case OtpChannel::sms: {
            QString text = LocaleService::translate(QStringLiteral("v3.complete.es.sms.text"));
            // Fills the translated text: with prefix KQT and code 042917, "{prefix}-{otp}" becomes
            // "KQT-042917". The prefix holds only letters, so inserting it first cannot create a
            // second {otp} marker.
            text.replace(QStringLiteral("{prefix}"), prefix).replace(QStringLiteral("{otp}"), code);
            trace.append(QStringLiteral("|") + mask());
            const QString mobile = bean->mobile.value_or(QString()).trimmed();
            // An absent number and one made only of blanks both count as missing. The throw
            // happens outside the try block below, so it reaches the caller as an exception and
            // not as a failed answer.
            if (mobile.isEmpty())
                throw CalvixException(QStringLiteral("A.SMS"), QStringLiteral("No mobile number"));
            body = CalvixSendSMSRequest{kSender, mobile, text, QString(), QStringLiteral("false")}.toJson();
            break;
        }
        case OtpChannel::email: {
            trace.append(QStringLiteral("|") + mask());
            const QString email = bean->email.trimmed();
            if (email.isEmpty())
                throw CalvixException(QStringLiteral("A.EMAIL"), QStringLiteral("No e-mail address"));
            // Unlike the SMS branch, this sends the bare code and the prefix as separate fields
            // and no translated text.
            body = CalvixSendSMSRequest{kSender, email, code, prefix, QStringLiteral("false")}.toJson();
            break;
        }
        case OtpChannel::call:
            // Takes the uuid that an earlier successful send left in the session, so a send has to
            // come before the call.
            body = CalvixCallMeOTPRequest{bean->actorId, bean->session.otpUuid}.toJson();
            break;
    }
    // From here on, a CalvixException or other std::exception becomes a failed answer. The body is
    // built above this point so that a missing recipient still throws.
    try {
        auto call = endpoint->post(op.path, 10, encode(body));
        const RestResult posted = co_await std::move(call);
        result = Answer::fromJson(posted.jsonObject());
        trace.append(QStringLiteral("|")).append(result.success);
        trace.success = result.success;
        // The bean is used again after the await, so it must stay alive until the task completes,
        // not just until the call returns.
        auto& session = bean->session;
        if (result.success) {
            switch (op.channel) {
                case OtpChannel::platform:
                    // No code is stored because this client did not make it and does not know it.
                    // The session keeps the prefix with the answer's uuid, or with the e-mail
                    // marker when isOtpEmail() holds.
                    session.setOtpUuid(std::nullopt,
                                       session.isOtpEmail() ? std::optional(kViaEmail) : result.uuid, prefix);
                    trace.append("|OK");
                    break;
                case OtpChannel::sms:
                    // The code was drawn here, so the session keeps it together with the uuid and
                    // prefix of this send. Storing them only after success ties them to a message
                    // the platform accepted.
                    session.setOtpUuid(code, result.uuid, prefix);
                    trace.append(QStringLiteral("|OK:") + mask() + QLatin1Char('|') + orNull(result.uuid));
                    break;
                case OtpChannel::email:
                    // The marker replaces the answer's uuid, which appears only in the trace line
                    // below.
                    session.setOtpUuid(code, kViaEmail, prefix);
                    trace.append(QStringLiteral("|OK:") + mask() + QLatin1Char('|') + orNull(result.uuid));
                    break;
                case OtpChannel::call:
                    trace.append("|OK");
                    break;
            }
            VLOG_FINE(logger, trace.debug());
        } else {
            appendRefused(trace, result.errorCode, result.errorMessage);
            // A refused send wipes code, uuid and prefix, so values from an earlier send do not
            // linger. A refused call leaves them, because the code sent before it is still the
            // current one. The catch blocks below do not touch the session.
            if (op.channel != OtpChannel::call) session.setOtpUuid(std::nullopt, std::nullopt, QString());
            trace.traceCall(logger, std::nullopt, QStringLiteral("TarvosSendMeOTPResponse"));
        }
    } catch (const CalvixException& e) {
        trace.appendException(e, QStringLiteral("XQE"));
        VLOG_SEVERE(logger, trace.debug());
        result = failed<Answer>(e.code(), e.message());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        VLOG_SEVERE(logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        result = failed<Answer>(op.genericCode, op.genericMessage);
    }
    co_return result;
}

namespace {
// The name must end with its own blank, since the actor id follows directly. The result reads as
// name, actor id, a bar, the endpoint address and the mask in brackets.
QString otpTag(const char* name, const process::SignerBean& bean, const QString& base) {
    return QString::fromLatin1(name) + bean.actorId + QLatin1Char('|') + base + QStringLiteral(" [") +
           mask() + QLatin1Char(']');
}
// The mobile number masked as every log line shows it.
QString smsTag(const process::SignerBean& bean, const QString& base) {
    // The mobile number is optional in the bean. Testing it first avoids reading an empty
    // optional, and the tag then shows the word null.
    return QStringLiteral("CLX.CLIENT.SEND.SMS ") + bean.actorId + QLatin1Char('|') + base +
           QLatin1Char('|') + kSender + QLatin1Char('|') +
           (bean.mobile ? Utils::obfuscatePhone(*bean.mobile) : QStringLiteral("null")) +
           QStringLiteral(" [") + mask() + QLatin1Char(']');
}
}  // namespace

QCoro::Task<process::TarvosSendMeOTPResponse> CalvixClient::sendOTP(CalvixClientConfig* endpoint,
                                                                    process::SignerBean* bean) {
    // The tag is built before the shared flow starts, so bean and endpoint must be non-null here.
    // The last two strings are the answer's code and message for a failure that is not a
    // CalvixException.
    auto run = runOtpOperation(endpoint, bean,
                               {OtpChannel::platform, otpTag("CLX.CLIENT.SEND.OTP ", *bean, endpoint->uri()),
                                QStringLiteral("/api/v2/authentication/session/otp/send"),
                                QStringLiteral("A.SOTP"), QStringLiteral("Send otp generic error")});
    co_return co_await std::move(run);
}

QCoro::Task<process::TarvosSendMeOTPResponse> CalvixClient::sendSMS(CalvixClientConfig* endpoint,
                                                                    process::SignerBean* bean) {
    auto run = runOtpOperation(endpoint, bean,
                               {OtpChannel::sms, smsTag(*bean, endpoint->uri()),
                                QStringLiteral("/api/v2/authentication/session/sms/send"),
                                QStringLiteral("A.SMS"), QStringLiteral("Send sms generic error")});
    co_return co_await std::move(run);
}

QCoro::Task<process::TarvosSendMeOTPResponse> CalvixClient::sendEmail(CalvixClientConfig* endpoint,
                                                                      process::SignerBean* bean) {
    auto run = runOtpOperation(endpoint, bean,
                               {OtpChannel::email, smsTag(*bean, endpoint->uri()),
                                QStringLiteral("/api/v2/authentication/session/email/send"),
                                QStringLiteral("A.EMAIL"), QStringLiteral("Send email generic error")});
    co_return co_await std::move(run);
}

QCoro::Task<process::TarvosSendMeOTPResponse> CalvixClient::callOTP(CalvixClientConfig* endpoint,
                                                                    process::SignerBean* bean) {
    auto run = runOtpOperation(endpoint, bean,
                               {OtpChannel::call, otpTag("CLX.CLIENT.CALL.OTP ", *bean, endpoint->uri()),
                                QStringLiteral("/api/v2/authentication/session/opt/call"),
                                QStringLiteral("A.COTP"), QStringLiteral("Call otp generic error")});
    co_return co_await std::move(run);
}

// Needs no signer and no session, only the certificate text. The numbered log lines mark how far a
// check got: 5 and 6 appear only after an exception, and 7 closes each path that returns an
// answer.
QCoro::Task<process::TarvosVerifyCertificateResponse> CalvixClient::verifyCertificate(
    CalvixClientConfig* endpoint, QString certificateB64) {
    using Answer = process::TarvosVerifyCertificateResponse;
    TraceCall trace(QStringLiteral("CLX.CLIENT.VERIFY.CERTIFICATE |") + endpoint->uri() +
                    QStringLiteral(" [") + mask() + QLatin1Char(']'));
    const process::VerifyCertificateRequest request(certificateB64);
    const Json body = request.toJson();
    VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.1 ") + trace.debug());
    // The body passes through maskedJsonText before it is logged. Logging the encoded request
    // instead would bypass that masking.
    VLOG_FINE(_logger,
              QStringLiteral("ANALYZING.VERIFY.CERT.1.CERT ") + maskedJsonText(body, kCalvixLogMask));
    Answer result;
    try {
        auto call = endpoint->post(QStringLiteral("/api/v2/signature/verify/certificate"), 25, encode(body));
        const RestResult posted = co_await std::move(call);
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.2 ") + trace.debug());
        result = Answer::fromJson(posted.jsonObject());
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.3 ") + trace.debug());
        if (result.success) {
            trace.success = true;
            trace.append("|RES.OK");
        } else {
            // trace.success is set only in the accepted branch, so a refusal adds its code and
            // message and leaves the flag alone.
            appendRefused(trace, result.errorCode, result.errorMessage);
        }
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.4 ") + trace.debug());
    } catch (const CalvixException& e) {
        trace.appendException(e, QStringLiteral("ZQT"));
        result = Answer::error(e.code(), e.message());
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.5 ") + trace.debug());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.6 ") + trace.debug());
        // Callers get this fixed pair for any failure that is not a CalvixException. The real
        // cause is in the SEVERE line above.
        result = Answer::error(QStringLiteral("019"), QStringLiteral("ERRORE"));
    }
    VLOG_FINE(_logger, QStringLiteral("ANALYZING.VERIFY.CERT.7 ") + trace.debug());
    co_return result;
}

QCoro::Task<QByteArray> CalvixClient::signCADES(CalvixClientConfig* endpoint, QString content, bool timestamp,
                                                bool ltv) {
    using Answer = process::TarvosSignCADESResponse;
    TraceCall trace(QStringLiteral("CLX.CLIENT.SIGN.CADES [") + mask() + QLatin1Char(']'));
    // The signer comes from the shared SignerBean instance, not from a parameter as in the session
    // operations, so that instance must hold the right signer before this is called.
    CalvixSignCADESRequest request(process::SignerBean::instance());
    request.content = content;
    // Names the algorithm behind content, so the caller must pass a SHA-256 digest: 32 bytes,
    // which make 44 Base64 characters.
    request.digestType = QStringLiteral("SHA256");
    request.timestamp = timestamp;
    request.ltv = ltv;
    // A detached signature does not contain the signed data, so whoever verifies it needs that
    // data separately.
    request.detached = true;
    request.pades = true;
    try {
        auto call =
            endpoint->post(QStringLiteral("/api/v2/signature/sign/cades"), 10, encode(request.toJson()));
        const RestResult posted = co_await std::move(call);
        const Answer answer = Answer::fromJson(posted.jsonObject());
        trace.append(QStringLiteral("|")).append(answer.success);
        trace.success = answer.success;
        if (!answer.success) {
            appendRefused(trace, answer.errorCode, answer.errorMessage);
            trace.traceCall(_logger, std::nullopt, answer.toString());
            // This method returns bytes and has no answer object to carry a refusal, so it throws.
            // A missing code becomes A.CALL and a missing message an empty text.
            throw CalvixException(answer.errorCode.value_or(QStringLiteral("A.CALL")),
                                  answer.errorMessage.value_or(QString()));
        }
        // Success without a signature counts as a failure. The check also guards the dereference
        // on the next line, which needs a value to be present.
        if (!answer.signature) throw std::runtime_error("the accepted answer carries no signature");
        const QByteArray signature = wire::decodeBase64Strict(*answer.signature);
        trace.append("|OK");
        VLOG_FINE(_logger, trace.debug());
        co_return signature;
    } catch (...) {
        // Stays first so that a cancellation is passed on before the conversion below can turn it
        // into a CalvixException.
        passOnCancellation();
        // A failed signature writes no trace line of its own: the signing step that called traces it.
        rethrowTraced<CalvixException>(
            trace, _logger,
            {.codedKind = QStringLiteral("ZQT"), .otherKind = QStringLiteral("EXC"), .level = std::nullopt},
            [this](const std::exception& e) {
                VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
                // Wraps other exceptions so that callers need to handle only CalvixException for a
                // failed signature. Unlike the fixed texts of the other operations, the message
                // keeps the original words.
                return CalvixException(QStringLiteral("A.CALL"), QString::fromUtf8(e.what()));
            });
    }
}

}  // namespace velmora
