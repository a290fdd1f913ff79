// The process SignatureService's remote signature session: opened on the process platform for a signer
// whose platform account holds a certificate, otherwise on the remote signing service after its login
// loop; always closed on the platform. Neither operation raises: failures are recorded on the signer's
// session (code and message) for the completion pipeline, and traced without any secret.
#include <exception>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/signing_service/process/tarvos_client.h"
#include "clients/signing_service/process/tarvos_repository.h"
#include "clients/transport/secret_masking.h"
#include "core/logging/trace_event.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "signing/process/signature_service.h"

namespace velmora::process {

namespace {

// Code of a login loop that found no service knowing the signer and gave no code of its own.
const QString kLoginFailed = QStringLiteral("C010");

// Reads what() as UTF-8, so accented letters in a failure text reach the trace and the signer's
// session unchanged.
QString text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

// Exactly one of two routes runs, chosen by the signer's certificate list; a failure on the
// platform route does not fall back to the remote service. Inner handlers give a failed call its
// own code, and the outer ones record it on the session, so the caller learns the outcome from the
// returned bool and the details from the bean.
QCoro::Task<bool> SignatureService::openSignatureSession() {
    SignerBean& bean = _signerBean;
    TraceEvent trace(QStringLiteral("OPEN.SESSION "));
    bool opened = false;
    bool traced = true;
    try {
        if (!bean.certificate.certificates.empty()) {
            TarvosOpenSessionResponse answer;
            try {
                auto call = CalvixClient::instance().openSession(
                    &CalvixConfig::instance().calvixClientConfig(), &bean);
                answer = co_await std::move(call);
            } catch (const std::exception& e) {
                // Marks a call that threw, as opposed to one that was answered with a refusal;
                // only the text of the original exception is kept.
                throw TarvosException(QStringLiteral("ON.ERROR.03"), text(e));
            }
            // Tested outside the inner try, so a refusal keeps the platform's own code instead of
            // being rewrapped as ON.ERROR.03.
            if (!answer.success) {
                VLOG_FINE(_logger, QStringLiteral("EXECUTE.COMPLETE SESSION 03 ") +
                                       answer.errorCode.value_or(QString()));
                throw TarvosException(answer.errorCode.value_or(QString()),
                                      answer.errorMessage.value_or(QString()));
            }
            // The mask stands in the trace where the session id would be; the id itself goes only
            // to the signer's session.
            trace.append(QStringLiteral("|SUCCESS: ") + kSecretMask);
            bean.session.setSessionId(answer.sessionId);
            opened = true;
        } else {
            TarvosGetSignerResponse login;
            try {
                TarvosRepository repository;
                auto call = repository.loginAvailable(&bean);
                login = co_await std::move(call);
            } catch (const std::exception& e) {
                throw TarvosException(QStringLiteral("EXC.ERROR.2"), text(e));
            }
            // A missing code and an empty one are treated alike: both record C010, while a code
            // such as "X1" is recorded as it is. The dereference is reached only for a non-empty
            // code, so the optional then holds a value.
            if (!login.success) {
                // No service knows the signer: recorded, so the completion shows why no session exists.
                bean.session.callback(
                    login.errorCode.value_or(QString()).isEmpty() ? kLoginFailed : *login.errorCode,
                    login.errorMessage.value_or(QString()));
                // This outcome is already on the session and writes no trace event; `opened` is
                // still false, so the caller gets false.
                traced = false;
            } else {
                TarvosOpenSessionResponse answer;
                try {
                    auto call = TarvosClient::instance().openSession(&bean);
                    answer = co_await std::move(call);
                } catch (const std::exception& e) {
                    throw TarvosException(QStringLiteral("EXC.ERROR.1"), text(e));
                }
                // As on the platform route, a refusal is thrown past the inner handler and arrives
                // in the outer one with the service's code and message.
                if (!answer.success)
                    throw TarvosException(answer.errorCode.value_or(QString()),
                                          answer.errorMessage.value_or(QString()));
                trace.append(QStringLiteral("|SUCCESS: ") + kSecretMask);
                bean.session.setSessionId(answer.sessionId);
                opened = true;
            }
        }
    } catch (const TarvosException& e) {
        // Receives both refusals and wrapped call failures. A platform call that threw "timeout"
        // is traced as "|EXC.ERROR.1 ON.ERROR.03 - timeout": the first code names this handler,
        // the second the step that failed.
        VLOG_FINE(_logger, QStringLiteral("EXECUTE.COMPLETE SESSION 08 ") + e.code());
        bean.session.callback(e.code(), e.message());
        trace.append(QStringLiteral("|EXC.ERROR.1 ") + e.code() + QStringLiteral(" - ") + e.message());
        opened = false;
    } catch (const std::exception&) {
        // Reached by failures outside the wrapped calls, for instance while storing the session
        // id; the session gets a fixed code and an empty message.
        VLOG_FINE(_logger, QStringLiteral("EXECUTE.COMPLETE SESSION 09"));
        bean.session.callback(QStringLiteral("EXC.ERROR.01"), QString());
        trace.append(QStringLiteral("|EXC.ERROR.2"));
        opened = false;
    }
    if (traced) trace.traceCall(_logger);
    co_return opened;
}

QCoro::Task<> SignatureService::closeSignatureSession() {
    SignerBean& bean = _signerBean;
    // Returns before the trace event exists, so closing without an open session leaves no trace
    // and makes no call.
    if (bean.session.sessionId.isEmpty()) co_return;
    TraceEvent trace(QStringLiteral("CLOSE.SESSION "));
    try {
        TarvosResponse answer;
        bool called = false;
        try {
            auto call =
                CalvixClient::instance().closeSession(&CalvixConfig::instance().calvixClientConfig(), &bean);
            answer = co_await std::move(call);
            // Set only once an answer has arrived. If the call throws, the block below is skipped
            // and the session id stays on the bean, so a later close can try again.
            called = true;
        } catch (const std::exception&) {
            trace.append(QStringLiteral("|EXC.ERROR.1"));
        }
        if (called) {
            try {
                // The id is dropped whatever the answer says: after a refusal the bean no longer
                // counts as having an open session, and the refusal shows only in the trace.
                bean.session.resetSessionId();
                if (answer.success)
                    trace.append(QStringLiteral("|SUCCESS: "));
                else
                    trace.append(QStringLiteral("|ERROR: ") + answer.errorCode.value_or(QString()) +
                                 QLatin1Char('-') + answer.errorMessage.value_or(QString()));
            } catch (const std::exception&) {
                trace.append(QStringLiteral("|EXC.ERROR.2"));
            }
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + text(e));
    }
    trace.traceCall(_logger);
}

}  // namespace velmora::process
