// The process account service.
#include "process/services/signer_service.h"

#include <QUrl>
#include <QUrlQuery>

#include "clients/process_platform/calvix_client.h"
#include "core/logging/trace_event.h"
#include "core/logging/traced_call.h"
#include "core/platform/browser_opener.h"
#include "core/settings/global_settings.h"
#include "core/utils/pauses.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "process/services/bind_models.h"
#include "process/services/platform_endpoint.h"

namespace velmora::process {

namespace {

// One query value as the address carries it: everything but the unreserved characters percent-encoded,
// so "+", "&" and "=" of a Base64 text reach the page as they are.
QString queryValue(const QString& value) {
    // The encoded result is plain ASCII, so reading it as Latin-1 loses nothing: "a+b=" becomes
    // "a%2Bb%3D".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

SignerService::SignerService() : _logger(loggerName15(QStringLiteral("SignerService"))) {}

SignerService& SignerService::instance() {
    // Built on the first call and shared by all later ones.
    static SignerService service;
    return service;
}

QCoro::Task<> SignerService::getAccount(QString tenant, QString accountId) {
    SignerBean& signer = SignerBean::instance();
    try {
        // Done before the request, so the old case is gone even when the account is refused or the
        // call fails.
        signer.processBean().reset();
        auto call = CalvixClient::instance().getAccountInfo(platformEndpoint(), tenant, accountId);
        const AccountInfoResponse answer = co_await std::move(call);
        // A refused account binds nothing (the client refuses one that names no user): the load goes on
        // with what the bean held.
        if (answer.success) BindModels::bindGetAccount(signer, answer.account);
    } catch (const CalvixException&) {
        // Absorbed like a refusal.
    } catch (const std::exception& e) {
        // Standard exceptions other than CalvixException end here, whether from the call or the
        // binding, and reach the caller as "A.CALL".
        _logger.severe(QStringLiteral("GET.ACCOUNT.ERROR ") + QString::fromUtf8(e.what()));
        throw CalvixException(QStringLiteral("A.CALL"), QString());
    }
}

// Tries the account's own document first and falls back to the default one. Failures are handled
// differently: binding the server document happens outside any try block, so its exception reaches
// the caller.
QCoro::Task<> SignerService::loadAndBindSettings() {
    TraceEvent trace(QStringLiteral("SRV.SIGNER.BIND.SETTINGS "));
    // Decoded and read on the pool: the document may carry megabytes of preset images.
    auto reading = GlobalSettings::readFromServer(SignerBean::instance().settingsB64);
    std::optional<GlobalSettings> server = co_await std::move(reading);
    if (server) {
        trace.append("|SETTINGS.SERVER");
        // The document is installed first because bindActorSettings receives no settings as an
        // argument.
        GlobalSettings::install(std::move(*server));
        BindModels::bindActorSettings();
        co_return;
    }
    // Declared outside the two try blocks so that the trace can tell a default document that could
    // not be read (EXC.ERROR.1) from one that could not be bound (EXC.ERROR.2).
    OrderedJson defaults;
    try {
        auto read = GlobalSettings::parserJsonFromAssets();
        defaults = co_await std::move(read);
    } catch (const std::exception&) {
        trace.append("|EXC.ERROR.1");
        trace.traceCall(_logger);
        co_return;
    }
    try {
        GlobalSettings::fromJson(defaults);
        BindModels::bindActorSettings();
        trace.append("|SETTINGS.DEFAULT");
    } catch (const std::exception&) {
        trace.append("|EXC.ERROR.2");
        trace.traceCall(_logger);
    }
}

// Has three outcomes: true when the seal is bound, false when the platform refuses the account,
// and an exception when the call or the binding fails.
QCoro::Task<bool> SignerService::getSignerSeal(QString tenant, QString providerKey) {
    TraceEvent trace(QStringLiteral("SRV.SIGNER.ACCOUNT.GET ") + tenant + QLatin1Char('|') + providerKey);
    bool found = false;
    try {
        auto call = CalvixClient::instance().getAccountInfo(platformEndpoint(), tenant, providerKey);
        const AccountInfoResponse answer = co_await std::move(call);
        // An accepted account names its user: the client refuses one that does not.
        if (!answer.success) {
            trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
        } else {
            // Bound before the result turns true, so the caller never gets true for a seal whose
            // binding failed.
            BindModels::bindSealAccount(SignerBean::instance(), answer.account);
            trace.append(QStringLiteral("|FOUND: ") + answer.account.userId);
            found = true;
        }
    } catch (...) {
        // Comes before the conversion below, so that a cancelled call is not reported as "A.CALL".
        passOnCancellation();
        rethrowTraced<CalvixException>(trace, _logger, {.code = QStringLiteral("A.CALL")});
    }
    trace.traceCall(_logger);
    co_return found;
}

// A refusal is not raised here: the answer goes back to the caller, who must check its success
// flag. Only a failed call raises.
QCoro::Task<SPIDSignRequestResponse> SignerService::spidLogin(SPIDSignRequestRequest request) {
    TraceEvent trace(QStringLiteral("SRV.SIGNER.SPID.LOGIN"));
    try {
        auto call = CalvixClient::instance().spidLogin(platformEndpoint(), request);
        SPIDSignRequestResponse answer = co_await std::move(call);
        trace.append(answer.success ? QStringLiteral("|OK")
                                    : QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
        VLOG_INFO(_logger, trace.debug());
        co_return answer;
    } catch (...) {
        passOnCancellation();
        // Has to leave by throwing, since no co_return follows this handler.
        rethrowTraced<CalvixException>(trace, _logger,
                                       {.code = QStringLiteral("A.CALL"), .level = Level::Info});
    }
}

// Standard exceptions are absorbed and nothing is returned, so the caller cannot learn whether the
// page opened; only the trace tells.
QCoro::Task<> SignerService::openSpidDemoLogin(QString address, QString authRequest, QString signature) {
    TraceEvent trace(QStringLiteral("ON.SPID.DEMO.LOGIN: "));
    try {
        // Strict parsing leaves a malformed address invalid instead of repairing it.
        QUrl url(address, QUrl::StrictMode);
        QUrlQuery query;
        // Set as one text that is already encoded. Unencoded, a "+" in a value could be read as a
        // space by the page.
        query.setQuery(QStringLiteral("authrequest=") + queryValue(authRequest) +
                       QStringLiteral("&signature=") + queryValue(signature));
        // Replaces any query the address already carried.
        url.setQuery(query);
        // The address is tested before the browser is asked. An address that fails the test and a
        // browser that does not open it leave the same trace.
        if (BrowserOpener::isOpenable(url) && BrowserOpener::instance().open(url)) {
            trace.append("|OPENED");
        } else {
            trace.append("|NOT.OPENABLE");
            VLOG_FINE(_logger, QStringLiteral("Impossibile andare alla url di supporto"));
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(_logger);
    // Nothing is awaited here; this statement is what makes the function a coroutine and so yields
    // its task.
    co_return;
}

}  // namespace velmora::process
