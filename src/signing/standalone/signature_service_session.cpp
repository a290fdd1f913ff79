// The standalone SignatureService's remote signature session and one-time codes: open and close the
// session of a signing run, send a one-time code unless one is still pending, ask for it by voice call.
// The one-time code, the password and the request bodies never reach a trace: the traces carry codes
// and messages of the answers, the session id and the uuid of the pending code.
#include <exception>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/transport/secret_masking.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/utils/coded_exception.h"
#include "core/utils/pauses.h"
#include "model/signer/standalone/signer.h"
#include "signing/standalone/signature_service.h"

namespace velmora::standalone {

namespace {

QString codeAndMessage(const TarvosResponse& answer) {
    return answer.errorCode.value_or(QString()) + QLatin1Char('-') + answer.errorMessage.value_or(QString());
}

// Any failure but an AuthenticationException becomes one with no code and the failure's text.
std::exception_ptr asAuthenticationFailure(TraceEvent& trace) {
    try {
        throw;
    } catch (const AuthenticationException& e) {
        trace.appendException(e);
        return std::current_exception();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        trace.append(QStringLiteral("|EXC.EXC: ") + text);
        return std::make_exception_ptr(AuthenticationException(QString(), text));
    }
}

}  // namespace

QCoro::Task<> SignatureService::openSignatureSession() {
    TraceEvent trace(QStringLiteral("OPEN.SESSION "));
    Signer& signer = Signer::instance();
    std::exception_ptr failure;
    try {
        if (signer.otp.size() < 6)
            throw AuthenticationException(QStringLiteral("019"),
                                          LocaleService::translate(QStringLiteral("code.error.sign.otp")));
        auto call = TarvosClient::instance().openSession(&signer);
        const TarvosOpenSessionResponse answer = co_await std::move(call);
        if (!answer.isSuccess())
            throw AuthenticationException(answer.errorCode.value_or(QString()),
                                          answer.errorMessage.value_or(QString()));
        trace.append(QStringLiteral("|SUCCESS: ") + kSecretMask);
        signer.session.setSessionId(answer.sessionId);
    } catch (...) {
        passOnCancellation();
        failure = asAuthenticationFailure(trace);
    }
    trace.traceCall(_logger);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SignatureService::closeSignatureSession(bool raise) {
    TraceEvent trace(QStringLiteral("CLOSE.SESSION "));
    Signer& signer = Signer::instance();
    std::exception_ptr failure;
    // A close answered late must not forget a session opened meanwhile by the next run.
    const QString closing = signer.session.sessionId;
    try {
        auto call = TarvosClient::instance().closeSession(&signer);
        const TarvosResponse answer = co_await std::move(call);
        if (signer.session.sessionId == closing) signer.session.resetSessionId();
        if (answer.isSuccess())
            trace.append(QStringLiteral("|SUCCESS: "));
        else
            trace.append(QStringLiteral("|ERROR: ") + codeAndMessage(answer));
    } catch (...) {
        passOnCancellation();
        failure = asAuthenticationFailure(trace);
    }
    trace.traceCall(_logger);
    if (failure && raise) std::rethrow_exception(failure);
}

void SignatureService::startCloseSignatureSession() {
    launch(closeSignatureSession(false), _logger, QStringLiteral("CLOSE.SESSION"));
}

QCoro::Task<> SignatureService::prepareAuthentication() {
    return requestOtp(QStringLiteral("PREPARE.AUTHENTICATION "), true);
}

QCoro::Task<> SignatureService::prepareCallMeOtp() {
    return requestOtp(QStringLiteral("PREPARE.CALL.ME "), false);
}

QCoro::Task<> SignatureService::requestOtp(QString tag, bool bySms) {
    TraceEvent trace(tag);
    Signer& signer = Signer::instance();
    std::exception_ptr failure;
    try {
        if (!signer.token.isOnline()) {
            trace.append(QStringLiteral("|NOOP"));
        } else {
            trace.append(QLatin1Char('|') + signer.session.trace());
            if (bySms && signer.session.isSmsStillValid()) {
                trace.append(QStringLiteral("|VALID"));
            } else {
                auto call = bySms ? TarvosClient::instance().sendOTP(&signer)
                                  : TarvosClient::instance().callOTP(&signer);
                const TarvosSendMeOTPResponse answer = co_await std::move(call);
                if (answer.isSuccess()) {
                    trace.append(QStringLiteral("|SENT: ") + signer.session.trace());
                } else {
                    trace.append(QStringLiteral("|ERROR: ") + codeAndMessage(answer));
                    signer.session.callback(answer.errorCode);
                }
            }
        }
    } catch (const std::exception& e) {
        trace.appendException(e);
        failure = std::current_exception();
    }
    trace.traceCall(_logger);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velmora::standalone
