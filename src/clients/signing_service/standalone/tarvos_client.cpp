// The remote signing operations of the standalone interface.
#include "clients/signing_service/standalone/tarvos_client.h"

#include <openssl/rand.h>

#include <exception>
#include <optional>

#include "clients/account_identity.h"
#include "clients/signing_service/call_text.h"
#include "clients/signing_service/client_calls.h"
#include "clients/signing_service/standalone/trace_call.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/logging/trace_event.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/utils/coded_exception.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/standalone/tarvos_requests.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/wire/wire_json.h"

namespace velmora::standalone {

namespace {

using tarvos::appendRefused;
using tarvos::encodeBody;
using tarvos::errorText;
using tarvos::orNull;

// Sends the standalone interface's requests to the remote signing service and turns the outcome
// into typed answers. Calls that act for a signer mostly go through signerCall, which encodes the
// body, posts it to the current endpoint, parses the answer and traces it. Failures usually come
// back as error answers, but signCADES throws them. Endpoints come from the shared TarvosConfig,
// and the one-time-code and session calls use the state kept in the signer's session. saveSettings
// adds a second request when the answer to a save was lost.
constexpr int kTimeoutSeconds = 5;
// The certificate check may take twice as long as the other calls.
constexpr int kVerifyTimeoutSeconds = 10;

}  // namespace

// The function-local static is built on first use, and the language guarantees a single
// construction even when threads race for it.
TarvosClient& TarvosClient::instance() {
    static TarvosClient client;
    return client;
}

TarvosClient::TarvosClient() : _logger(loggerName15(QStringLiteral("TarvosClient"))) {
    TarvosConfig::instance();  // created together with the client
}

// Draws three letters from A to Z, each equally likely. Byte 27 gives 27 % 26 = 1, so B; byte 233
// gives 25, so Z; byte 240 is skipped.
QString TarvosClient::generateOTPPrefix() {
    QString prefix;
    // One round of eight bytes is nearly always enough. Only when six or more of them are skipped
    // does another round run, and it keeps the letters already found.
    while (prefix.size() < 3) {
        unsigned char bytes[8];
        // RAND_bytes returns 1 only on success; after any other result the buffer must not be
        // used, so the call fails rather than yield a predictable prefix.
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random bytes");
        for (unsigned char b : bytes) {
            // 234 = 9 * 26: values above it would favour the first letters.
            if (b >= 234) continue;
            prefix.append(QChar('A' + b % 26));
            // Leaves only the inner loop; the outer condition then ends the drawing. Without it
            // the remaining bytes would make the prefix too long.
            if (prefix.size() == 3) break;
        }
    }
    return prefix;
}

// The shared discover helper gets a function that builds and posts the request. The lambda
// captures nothing and reads the environment when it runs. The request goes to the fixed
// discoveryClient, not to the current endpoint.
QCoro::Task<TarvosDiscoveryResponse> TarvosClient::discovery() {
    return tarvos::discover<TarvosDiscoveryResponse, TraceCall>(_logger, [] {
        const auto& env = EnvironmentProperties::instance();
        Json body = Json::object();
        body["realm"] = env.oauth2Realm.toStdString();
        body["clientId"] = env.oauth2ClientId.toStdString();
        body["version"] = env.apiVersion.toStdString();
        body["revision"] = AppEngine::instance().velmoraRevision().toStdString();
        body["experience"] = experience.toStdString();
        return TarvosConfig::instance().discoveryClient->post(QString::fromLatin1(kDiscoveryPath),
                                                              kTimeoutSeconds, encodeBody(body));
    });
}

// Loads the account of the signer from the endpoint given, which need not be the current one. The
// signer is read only before the first suspension, to fill the trace and the request. Refusals and
// failures come back as error answers, while a cancellation is meant to leave as an exception.
QCoro::Task<TarvosGetSignerResponse> TarvosClient::getSigner(Endpoint endpoint, Signer* signer, QString perm,
                                                             QString settings, TaskToken owner) {
    TraceCall trace(QStringLiteral("TARVOS.GET.SIGNER ") + signer->userid + QLatin1Char('|') +
                    endpoint->uri());
    TarvosGetSignerResponse answer;
    try {
        const GetSignerRequest request{signer->userid, signer->password, perm, settings};
        // The account carries the settings document: megabytes on a slow link.
        auto call = endpoint->post(QString::fromLatin1(kGetSignerPath), kTimeoutSeconds,
                                   encodeBody(request.toJson()), AnswerLimits::kAccount, nullptr, owner);
        const RestResult result = co_await std::move(call);
        auto reading = tarvos::readAnswer<TarvosGetSignerResponse>(result);
        answer = co_await std::move(reading);
        // The owner may have been cancelled while the answer was awaited or read, so this is asked
        // again before the result is used.
        if (owner.cancelled()) throw TaskCancelled{};
        // Success is optional in this twin. An answer that does not state it counts as unreadable,
        // and the check must come before the value is dereferenced below.
        if (!answer.success) throw wire::WireFormatError(QStringLiteral("answer without success"));
        // An account only when the service names it, as for the organisation sign-in.
        const auto refusal = *answer.success
                                 ? unnamedAccountRefusal(answer.userId, answer.errorCode, answer.errorMessage)
                                 : std::nullopt;
        // Replaced before the next test, so that an account without a name takes the refusal
        // branch, in the trace as well as for the caller.
        if (refusal) answer = TarvosGetSignerResponse::error(refusal->code, refusal->message);
        if (*answer.success) {
            trace.success = true;
            trace.append(QStringLiteral("|") + orNull(answer.customerCode) + QStringLiteral("|RES.OK"));
        } else {
            appendRefused(trace, answer);
        }
    } catch (...) {
        // Has to come before failedCall, which would turn a cancellation into an ordinary failed
        // answer.
        passOnCancellation();
        answer = tarvos::failedCall<TarvosGetSignerResponse>(trace, _logger);
    }
    VLOG_FINE(_logger, trace.debug());
    co_return answer;
}

// Signs in with an authorisation code instead of a password. Unlike getSigner, an answer that does
// not state its success is not thrown as unreadable: it takes the refusal branch.
QCoro::Task<TarvosGetSignerResponse> TarvosClient::getSignerByToken(Endpoint endpoint, QString realm,
                                                                    QString clientId, QString code,
                                                                    TaskToken owner) {
    // The authorisation code never reaches the trace: only realm and client id are shown.
    TraceCall trace(QStringLiteral("TARVOS.GET.SIGNER ") + realm + QLatin1Char('|') + clientId);
    TarvosGetSignerResponse answer;
    try {
        const GetSignerByToken request{realm, clientId, code};
        auto call = endpoint->post(QString::fromLatin1(kGetSignerByTokenPath), kTimeoutSeconds,
                                   encodeBody(request.toJson()), AnswerLimits::kAccount, nullptr, owner);
        const RestResult result = co_await std::move(call);
        auto reading = tarvos::readAnswer<TarvosGetSignerResponse>(result);
        answer = co_await std::move(reading);
        if (owner.cancelled()) throw TaskCancelled{};
        // A login only when the service says so and names the user; a refusal keeps its own code.
        if (answer.isSuccess() && answer.userId && !answer.userId->isEmpty()) {
            trace.success = true;
            trace.append(QStringLiteral("|") + orNull(answer.customerCode) + QStringLiteral("|RES.OK"));
        } else {
            // The trace is written from the service's own answer, so this must come before the
            // next statement replaces it.
            appendRefused(trace, answer);
            answer = answer.errorCode
                         ? TarvosGetSignerResponse::error(answer.errorCode, answer.errorMessage)
                         : TarvosGetSignerResponse::error(QStringLiteral("000"), QStringLiteral("aaaa"));
        }
    } catch (...) {
        passOnCancellation();
        answer = tarvos::failedCall<TarvosGetSignerResponse>(trace, _logger);
    }
    co_return answer;
}

// Common path of the calls that carry the signer's credentials. The pair holds the answer and
// whether the service itself gave it: a refusal is (refusal, true), while a lost connection or an
// unreadable answer is (error answer, false). Request needs a userid, toJson and a static
// typeName. The arguments are taken by value because they must live across the suspensions; a
// watch is a plain pointer that the caller keeps alive.
template <typename Answer, typename Request>
QCoro::Task<std::pair<Answer, bool>> TarvosClient::signerCall(QString tag, Request request, QString path,
                                                              TransferWatch* watch) {
    TarvosClientConfig& endpoint = TarvosConfig::instance().current();
    TraceCall trace(tag + request.userid + QLatin1Char('|') + endpoint.uri());
    Answer answer;
    bool answered = false;
    std::optional<QString> transport;
    try {
        // The body is written on the pool: a settings save carries the whole settings document, megabytes
        // with the presets' images, tens of milliseconds of the window's thread.
        auto encoding = offThread([request] { return encodeBody(request.toJson()); });
        const QByteArray body = co_await std::move(encoding);
        auto call = endpoint.post(path, kTimeoutSeconds, body, AnswerLimits::kSmall, watch);
        const RestResult result = co_await std::move(call);
        // Kept before the parsing, so that an answer that cannot be read still reaches the trace.
        transport = result.toString();
        answer = Answer::fromJson(result.jsonObject());
        if (!answer.success) throw wire::WireFormatError(QStringLiteral("answer without success"));
        // Set only once the answer is parsed and states its success. Earlier, an unreadable answer
        // would pass for a decision of the service, and saveSettings would not read the document
        // back.
        answered = true;
        if (*answer.success) {
            trace.success = true;
            trace.append("|RES.OK");
        } else {
            appendRefused(trace, answer);
        }
    } catch (...) {
        passOnCancellation();
        answer = tarvos::failedCall<Answer>(trace, _logger);
    }
    // Runs for success, refusal and failure alike. Only the type name of the request is passed,
    // because its body carries the password.
    trace.traceCall(_logger, Request::typeName(), transport);
    co_return std::make_pair(std::move(answer), answered);
}

// Plain save: whether the service really answered is dropped here, so a lost answer looks like a
// failure. saveSettings is the variant that settles that case.
QCoro::Task<TarvosSetSignerResponse> TarvosClient::setSigner(Signer* signer, QString settingsB64) {
    auto call = signerCall<TarvosSetSignerResponse>(
        QStringLiteral("TARVOS.SET.SIGNER "), SetSignerRequest{signer->userid, signer->password, settingsB64},
        QString::fromLatin1(kSetSignerPath));
    auto outcome = co_await std::move(call);
    co_return std::move(outcome.first);
}

// Saves the settings and finds out whether the service holds them. A real answer decides at once.
// Without one, a request that was cut off on this machine ends the matter, and anything else is
// settled by reading the document back and comparing. The signer is used again after the first
// suspension, so it must live until the task ends.
QCoro::Task<TarvosClient::SettingsSave> TarvosClient::saveSettings(Signer* signer, QString settingsB64,
                                                                   TransferWatch* watch,
                                                                   std::function<void()> readingBack) {
    // The endpoint the save goes to is the one asked what it holds, whatever becomes current meanwhile.
    const Endpoint endpoint = TarvosConfig::instance().tarvosClient;
    // Stands in when the caller passes no watch, so that followed is never null. It lives in the
    // coroutine and so outlasts the call that writes to it.
    TransferWatch own;
    TransferWatch* const followed = watch ? watch : &own;
    auto call = signerCall<TarvosSetSignerResponse>(
        QStringLiteral("TARVOS.SET.SIGNER "), SetSignerRequest{signer->userid, signer->password, settingsB64},
        QString::fromLatin1(kSetSignerPath), followed);
    const auto outcome = co_await std::move(call);
    const TarvosSetSignerResponse& answer = outcome.first;
    const bool answered = outcome.second;
    SettingsSave save;
    save.answer = answer;
    // Both conditions below are needed to stop early. A request not known to be whole but not
    // marked as dropped may still arrive, so it is read back like one that went out whole.
    const bool sentWhole = followed->requestSent();
    if (answered) {
        // A refusal is a definite answer too: the service did not take the document, and no second
        // request is needed.
        save.held = answer.isSuccess() ? SettingsSave::Held::saved : SettingsSave::Held::notSaved;
        co_return save;
    }
    // No answer of the service. A request cut on this machine (part of it never left, and the connection
    // was reset so that none of the rest follows) cannot have been stored, nor be later.
    if (!sentWhole && followed->requestDropped) co_return save;

    // It went out whole, or may yet arrive whole (all of it left this machine, or the system does not say
    // what it still held), and its answer was lost: what the service holds now settles it.
    TraceEvent trace(QStringLiteral("TARVOS.SET.SIGNER.SETTLE ") + signer->userid + QLatin1Char('|') +
                     endpoint->uri() + QLatin1Char('|') + orNull(answer.errorCode) + QLatin1Char('-') +
                     orNull(answer.errorMessage));
    // Tells the caller that the result rests on a second request, whatever that request finds.
    save.readBack = true;
    // Called at most once, only on this path and before the second request starts. An empty
    // function is allowed.
    if (readingBack) readingBack();
    // Asks the endpoint kept from the start, with perm as "false" and settings as "true", since
    // only the document matters here.
    auto reading = getSigner(endpoint, signer, QStringLiteral("false"), QStringLiteral("true"));
    TarvosGetSignerResponse held = co_await std::move(reading);
    // Only the document sent settles it as saved. Anything else leaves it unknown: a service that shows
    // an older document may not have received this one yet (a hop may still be forwarding it), and one
    // that shows none says nothing of it.
    save.held = SettingsSave::Held::unknown;
    if (!held.isSuccess()) {
        trace.append(QStringLiteral("|UNKNOWN|") + orNull(held.errorCode) + QLatin1Char('-') +
                     orNull(held.errorMessage));
    } else if (held.settingsB64.isEmpty()) {
        trace.append(QStringLiteral("|NO.SETTINGS"));
    } else {
        // Megabytes of text each: compared on the pool.
        auto comparing = offThread([sent = std::move(settingsB64), stored = std::move(held.settingsB64)] {
            return GlobalSettings::sameServerDocument(sent, stored);
        });
        const bool same = co_await std::move(comparing);
        if (same) {
            save.held = SettingsSave::Held::saved;
            // The lost call left an error answer in save.answer. It is replaced by a fresh
            // success, so that a caller who looks only at the answer agrees with held. In the
            // unknown cases the error stays.
            save.answer = TarvosSetSignerResponse();
            save.answer.success = true;
            trace.append(QStringLiteral("|HELD"));
        } else {
            trace.append(QStringLiteral("|NOT.HELD"));
        }
    }
    trace.traceCall(_logger);
    co_return save;
}

// The one-time code typed for the signer goes along as the third credential. The session id is
// only returned; storing it is left to the caller.
QCoro::Task<TarvosOpenSessionResponse> TarvosClient::openSession(Signer* signer) {
    auto call = signerCall<TarvosOpenSessionResponse>(
        QStringLiteral("TARVOS.OPEN.SESSION "),
        OpenSessionRequest{signer->userid, signer->password, signer->otp},
        QString::fromLatin1(kOpenSessionPath));
    auto outcome = co_await std::move(call);
    co_return std::move(outcome.first);
}

// Names the session by the id held in the signer and leaves that id in place, whatever the service
// answers.
QCoro::Task<TarvosResponse> TarvosClient::closeSession(Signer* signer) {
    auto call = signerCall<TarvosResponse>(
        QStringLiteral("TARVOS.CLOSE.SESSION "),
        CloseSessionRequest{signer->userid, signer->password, signer->session.sessionId},
        QString::fromLatin1(kCloseSessionPath));
    auto outcome = co_await std::move(call);
    co_return std::move(outcome.first);
}

QCoro::Task<TarvosSendMeOTPResponse> TarvosClient::sendOTP(Signer* signer) {
    // Drawn before the call because the same label goes into the request and then into the
    // session, where it has to match the code that was sent.
    const QString label = generateOTPPrefix();
    auto call = signerCall<TarvosSendMeOTPResponse>(QStringLiteral("TARVOS.SEND.OTP "),
                                                    SendOTPRequest{signer->userid, signer->password, label},
                                                    QString::fromLatin1(kSendOtpPath));
    // After a refusal the second value is still true: the session then gets the new label and no
    // uuid, so an older uuid is not kept. The signer must outlive the call.
    auto outcome = co_await std::move(call);
    const TarvosSendMeOTPResponse& answer = outcome.first;
    // A call that failed (no answer, unreadable answer) leaves the session as it was.
    if (outcome.second) signer->session.setSmsUuid(answer.isSuccess() ? answer.uuid : std::nullopt, label);
    co_return answer;
}

// Refers to the uuid in the signer's session, which sendOTP hands over, so that call comes first.
// The session itself is not changed here.
QCoro::Task<TarvosSendMeOTPResponse> TarvosClient::callOTP(Signer* signer) {
    auto call = signerCall<TarvosSendMeOTPResponse>(
        QStringLiteral("TARVOS.CALL.OTP "),
        CallMeOTPRequest{signer->userid, signer->password, signer->session.uuid},
        QString::fromLatin1(kCallOtpPath));
    auto outcome = co_await std::move(call);
    co_return std::move(outcome.first);
}

// Signs with the credentials and one-time code of the shared Signer and returns the decoded
// signature bytes. A refusal is thrown as an AuthenticationException with the service's code and
// message.
QCoro::Task<QByteArray> TarvosClient::signCADES(QString content, bool timestamp, bool ltv, bool pades) {
    TraceCall trace(QStringLiteral("TARVOS.SIGN.CADES "));
    const Signer& signer = Signer::instance();
    SignCADESRequest request{signer.userid, signer.password, signer.otp, content, timestamp, ltv, pades};
    std::optional<QString> transport;
    // Holds the exception until the trace is written, so that every handled outcome passes through
    // the one traceCall below before it is thrown on.
    std::exception_ptr failure;
    QByteArray signature;
    try {
        TarvosClientConfig& endpoint = TarvosConfig::instance().current();
        auto call =
            endpoint.post(QString::fromLatin1(kSignCadesPath), kTimeoutSeconds, encodeBody(request.toJson()));
        const RestResult result = co_await std::move(call);
        transport = result.toString();
        const auto answer = TarvosSignCADESResponse::fromJson(result.jsonObject());
        if (!answer.success) throw wire::WireFormatError(QStringLiteral("answer without success"));
        if (!*answer.success) {
            appendRefused(trace, answer);
            // Both values are dereferenced for the exception that follows, so a refusal lacking
            // either is reported as a malformed answer instead.
            if (!answer.errorCode || !answer.errorMessage)
                throw wire::WireFormatError(QStringLiteral("refusal without error code or message"));
            throw AuthenticationException(*answer.errorCode, *answer.errorMessage);
        }
        trace.success = true;
        if (!answer.signature) throw wire::WireFormatError(QStringLiteral("answer without signature"));
        // Strict decoding throws on text that is not Base64, so damaged text is not returned as a
        // signature.
        signature = wire::decodeBase64Strict(*answer.signature);
    } catch (const TarvosException& e) {
        // The two specific handlers come before the general one so that these exceptions keep
        // their type and code; the general one would replace them with "C002".
        trace.appendException(e);
        failure = std::current_exception();
    } catch (const AuthenticationException& e) {
        trace.appendException(e);
        failure = std::current_exception();
    } catch (const std::exception& e) {
        // Needed because success is set before the signature is checked: a missing or undecodable
        // signature arrives here with the flag already true.
        trace.success = false;
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + errorText(e));
        failure = std::make_exception_ptr(TarvosException(QStringLiteral("C002"), errorText(e)));
    }
    trace.traceCall(_logger, SignCADESRequest::typeName(), transport);
    if (failure) std::rethrow_exception(failure);
    co_return signature;
}

// Checks a certificate at the fixed verifyClient, without any signer's credentials. The shared
// pointer is copied, which keeps the endpoint alive across the suspension even if the
// configuration changes.
QCoro::Task<TarvosVerifyCertificateResponse> TarvosClient::verifyCertificate(QString certificateB64) {
    const Endpoint endpoint = TarvosConfig::instance().verifyClient;
    TraceCall trace(QStringLiteral("TARVOS.VERIFY.CERTIFICATE |") + endpoint->uri());
    TarvosVerifyCertificateResponse answer;
    try {
        const VerifyCertificateRequest request{certificateB64};
        auto call = endpoint->post(QString::fromLatin1(kVerifyCertificatePath), kVerifyTimeoutSeconds,
                                   encodeBody(request.toJson()));
        const RestResult result = co_await std::move(call);
        answer = TarvosVerifyCertificateResponse::fromJson(result.jsonObject());
        if (!answer.success) throw wire::WireFormatError(QStringLiteral("answer without success"));
        if (*answer.success) {
            trace.success = true;
            trace.append("|RES.OK");
        } else {
            appendRefused(trace, answer);
        }
    } catch (const TarvosException& e) {
        trace.appendException(e);
        // Keeps the code and message of the exception, so the caller can tell this failure from
        // the general one below.
        answer = TarvosVerifyCertificateResponse::error(e.code(), e.message());
        VLOG_FINE(_logger, QStringLiteral("VERIFY.CERT.5 ") + trace.debug());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_FINE(_logger, QStringLiteral("VERIFY.CERT.6 ") + trace.debug());
        VLOG_SEVERE(_logger, QStringLiteral("ERROR: ") + errorText(e));
        // This answer carries no details of the exception; its text goes only to the trace and the
        // SEVERE log line.
        answer = TarvosVerifyCertificateResponse::error();
    }
    co_return answer;
}

}  // namespace velmora::standalone
