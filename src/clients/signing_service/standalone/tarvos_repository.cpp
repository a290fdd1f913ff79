// Discovery, login loops, scan and pages of the standalone interface.
#include "clients/signing_service/standalone/tarvos_repository.h"

#include <QUrlQuery>
#include <exception>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/login_loop.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "clients/transport/rest_api_client.h"
#include "core/logging/trace_event.h"
#include "core/platform/browser_opener.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/store/shared/store_service.h"

namespace velmora {

// Runs the flows that span several signing endpoints and keeps the organisation sign-in addresses
// they need. Discovery fills these three strings and the endpoint lists of TarvosConfig. A login
// then walks the enabled list and marks on each endpoint whether it was asked and whether it knew
// the signer. The scan relies on those marks: it asks only the endpoints still unmarked and then
// stores the list of services, so it belongs after a login. The page methods stand apart; they
// build an address from the signer's data and hand it to the system browser.
QString oauth2Authority;
QString oauth2Scope;
QString oauth2RedirectUri;

}  // namespace velmora

namespace velmora::standalone {

namespace {

using tarvos::errorText;
using tarvos::repositoryLogger;

// A login loop of the standalone interface over the enabled services (`ask` asks one endpoint), under
// its trace line `tag`. Each endpoint records whether it was asked and whether it knows the signer, for
// the scan and the stored list of services.
template <typename Ask>
QCoro::Task<TarvosGetSignerResponse> tracedLogin(QString tag, Ask ask, TaskToken owner) {
    return tarvos::tracedLogin<TarvosGetSignerResponse>(
        std::move(tag), repositoryLogger(), [ask, owner](TraceEvent* trace) {
            auto& config = TarvosConfig::instance();
            for (const auto& endpoint : config.enabledClients) {
                // Clears the marks of an earlier login before the first call. Otherwise the scan
                // would skip endpoints asked for another signer, and the stored list would still
                // name services that knew that one.
                endpoint->enabled = false;
                endpoint->tried = false;
            }
            return tarvos::loginLoop<TarvosGetSignerResponse>(
                trace, config.enabledClients, &config.tarvosClient, ask,
                [](TarvosClientConfig& endpoint, bool success) {
                    // Marked whatever the outcome, while enabled needs a success. With services A,
                    // B and C where only B knows the signer, A ends as tried, B as tried and
                    // enabled, and C is untouched, so a later scan asks C alone.
                    endpoint.tried = true;
                    if (success) endpoint.enabled = true;
                },
                owner);
        });
}

// Reports a refused address or a browser that did not open with one FINE line, and adds an
// exception's text to the trace, so neither outcome reaches the caller as an error.
void openPage(const QString& tag, const QUrl& url, const QString& unavailable) {
    TraceEvent trace(tag);
    try {
        // The check comes first, so open is never called with an address that isOpenable refuses.
        if (!BrowserOpener::isOpenable(url) || !BrowserOpener::instance().open(url))
            VLOG_FINE(repositoryLogger(), unavailable);
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
    }
    trace.traceCall(repositoryLogger());
}

// `base` with the query items appended (values encoded, so no value can add or change an item).
QUrl withQuery(const QString& base, const QList<QPair<QString, QString>>& items) {
    // Strict parsing rejects a malformed base, where Qt's default mode would try to repair it.
    QUrl url(base, QUrl::StrictMode);
    // Starts from the query the base already has; with an empty one, setQuery below would drop
    // those items.
    QUrlQuery query(url);
    for (const auto& [key, value] : items) {
        QString encoded = value;
        // '+' would read as a blank in a form-encoded query.
        encoded.replace(QLatin1Char('+'), QStringLiteral("%2B"));
        // A value "a+b" arrives here as "a%2Bb", and QUrlQuery keeps that percent form as it is.
        query.addQueryItem(key, encoded);
    }
    url.setQuery(query);
    return url;
}

// A sign-in address of the discovery answer, kept only when the program may reach it like a service
// (https, or http on a loopback host); otherwise `fallback` takes its place and a SEVERE line says why.
QString checkedSignInAddress(const QString& what, const QString& address, const QString& fallback) {
    // An empty address stays empty and does not take the fallback, which replaces only an address
    // that was given and refused.
    if (address.isEmpty()) return address;
    QString why;
    if (RestApiClient::isAllowedServiceAddress(address, &why)) return address;
    // The address is logged without its user information, so a password written into it does not
    // reach the log.
    VLOG_SEVERE(repositoryLogger(), QStringLiteral("SIGNIN.ADDRESS.REFUSED ") + what + QLatin1Char('|') +
                                        RestApiClient::withoutUserInfo(address) + QLatin1Char('|') + why);
    return fallback;
}

// Any language other than Italian gives "en".
QString languagePart() {
    return Signer::instance().settings().selectedLanguage == LanguageTypes::italiano ? QStringLiteral("it")
                                                                                     : QStringLiteral("en");
}

}  // namespace

QCoro::Task<> TarvosRepository::discovery() {
    return tarvos::tracedDiscovery(
        repositoryLogger(), TarvosConfig::instance().enabledClients,
        [] { return TarvosClient::instance().discovery(); },
        [](const TarvosDiscoveryResponse& answer) {
            auto& config = TarvosConfig::instance();
            // The sign-in strings are set before the services because setAvailableClients may
            // throw on a malformed answer; in that case these values already stand and
            // enableNewServices is not reached.
            oauth2Authority = checkedSignInAddress(QStringLiteral("authority"), answer.entraIdApp.authority,
                                                   EntraIdApp::kDefaultAuthority);
            // The fallback is empty here: a refused redirect address leaves none, whereas a
            // refused authority gives way to a default.
            oauth2RedirectUri =
                checkedSignInAddress(QStringLiteral("redirectUri"), answer.entraIdApp.redirectUri, QString());
            oauth2Scope = answer.entraIdApp.scope;
            config.setAvailableClients(answer);
            // Has to follow setAvailableClients, since it reads the list that call has just
            // replaced.
            tarvos::enableNewServices(config.enabledClients, config.availableClients);
        });
}

// The signer is captured as a bare pointer and used by each call of the loop, so it must outlive
// the awaited login.
QCoro::Task<TarvosGetSignerResponse> TarvosRepository::loginAvailable(Signer* signer, TaskToken owner) {
    const QString tag = QStringLiteral("LOGIN.AVAILABLE: ") + signer->userid + QLatin1Char('|') +
                        PlatformInformation::getApplicationVersion() + QLatin1Char('|') +
                        PlatformInformation::systemName();
    auto login = tracedLogin(
        tag,
        [signer, owner](Endpoint endpoint) {
            // A login asks with both perm and settings "true", while the scan passes "false" for
            // both.
            return TarvosClient::instance().getSigner(endpoint, signer, QStringLiteral("true"),
                                                      QStringLiteral("true"), owner);
        },
        owner);
    co_return co_await std::move(login);
}

QCoro::Task<TarvosGetSignerResponse> TarvosRepository::tokenAvailable(QString realm, QString clientId,
                                                                      QString code, TaskToken owner) {
    // The asterisks are a fixed text, so the trace does not even show how long the code is.
    const QString tag = QStringLiteral("TOKEN.AVAILABLE: ") + realm + QLatin1Char('|') + clientId +
                        QStringLiteral("|********");
    auto login = tracedLogin(
        tag,
        [realm, clientId, code, owner](Endpoint endpoint) {
            return TarvosClient::instance().getSignerByToken(endpoint, realm, clientId, code, owner);
        },
        owner);
    co_return co_await std::move(login);
}

QCoro::Task<> TarvosRepository::scan(Signer* signer) {
    auto& config = TarvosConfig::instance();
    TraceEvent trace(QStringLiteral("SCAN: ") + signer->userid);
    // Holds the error until the trace line is written; throwing straight from the handler would
    // skip that line.
    std::optional<TarvosException> failure;
    try {
        // Loops over a copy because each co_await may let other code change the shared list, which
        // would invalidate the iteration. The copied shared pointers also keep the endpoints
        // alive.
        const std::vector<Endpoint> endpoints = config.enabledClients;
        for (const auto& endpoint : endpoints) {
            // The login already asked this one, and its enabled flag holds the result.
            if (endpoint->tried) continue;
            auto call = TarvosClient::instance().getSigner(endpoint, signer, QStringLiteral("false"),
                                                           QStringLiteral("false"));
            const auto answer = co_await std::move(call);
            // Set only once the call has returned, so an endpoint whose call throws still counts
            // as not asked.
            endpoint->tried = true;
            if (answer.isSuccess()) endpoint->enabled = true;
        }
        // Reached only when the loop ran to its end; an exception skips it, so a partial scan does
        // not overwrite the stored list.
        shared::StoreService::instance().storeEnabledServices(config.getEnabledServices());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(repositoryLogger(), QStringLiteral("ERROR: ") + errorText(e));
        failure = TarvosException(QStringLiteral("C010"), errorText(e));
    }
    trace.traceCall(repositoryLogger());
    if (failure) throw *failure;
}

void TarvosRepository::openSupportPage() {
    const Signer& signer = Signer::instance();
    const QString language = languagePart();
    // Without an email the item is left out altogether, so the page does not receive an empty one.
    const QUrl url =
        signer.email.isEmpty()
            ? withQuery(signer.settings().supportUrl, {{"userLang", language}})
            : withQuery(signer.settings().supportUrl, {{"email", signer.email}, {"userLang", language}});
    openPage(QStringLiteral("ON.PAGE.SUPPORT: "), url,
             QStringLiteral("Impossibile andare alla url di supporto"));
}

void TarvosRepository::openRecoveryPage() {
    const Signer& signer = Signer::instance();
    const QString language = languagePart();
    const QUrl url =
        signer.userid.isEmpty()
            ? withQuery(signer.settings().recoveryUrl, {{"language", language}})
            : withQuery(signer.settings().recoveryUrl, {{"userid", signer.userid}, {"lang", language}});
    openPage(QStringLiteral("ON.PAGE.RECOVERY: "), url,
             QStringLiteral("Impossibile andare alla url di recupero"));
}

// Nothing is appended here; strict parsing and the check in openPage decide whether the address is
// opened.
void TarvosRepository::openBrowser(const QString& address) {
    openPage(QStringLiteral("ON.PAGE.URI: "), QUrl(address, QUrl::StrictMode),
             QStringLiteral("Impossibile andare alla url di recupero"));
}

}  // namespace velmora::standalone
