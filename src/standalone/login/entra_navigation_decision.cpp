// Navigation decisions of the organisation sign-in page.
#include "standalone/login/entra_navigation_decision.h"

#include <QUrlQuery>

#include "core/logging/logger.h"
#include "model/signer/standalone/signer_oauth.h"

namespace velmora::standalone {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("OauthForm      "));
    return l;
}

int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Two empty addresses would match on scheme, host and port, so an address without an origin is
// refused before anything is compared.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    if (EntraNavigationDecision::origin(a).isEmpty() || EntraNavigationDecision::origin(b).isEmpty())
        return false;
    return a.scheme() == b.scheme() && a.host() == b.host() && portOf(a) == portOf(b);
}

QString pathOf(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

}  // namespace

EntraNavigationDecision::EntraNavigationDecision(SignerOauth& oauth, std::function<void()> onRedirect)
    : _oauth(oauth), _onRedirect(std::move(onRedirect)) {}

QString EntraNavigationDecision::origin(const QUrl& address) {
    const QString scheme = address.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
        return {};
    QString text = scheme + QStringLiteral("://") + address.host(QUrl::FullyEncoded);
    // `port()` is -1 when none is written. A written 443 stays in the text, so compare origins
    // with sameOrigin, not by this string.
    if (address.port() != -1) text += QLatin1Char(':') + QString::number(address.port());
    return text;
}

bool EntraNavigationDecision::accept(const QUrl& address, bool mainFrame) {
    // Origin and path only: the query carries the authorisation code.
    VLOG_FINE(logger(), QStringLiteral("REDIRECT: ") + origin(address) + QStringLiteral(" | ") +
                            address.path(QUrl::FullyEncoded));

    const QUrl redirect(_oauth.redirectUri);
    if (sameOrigin(address, redirect) && pathOf(address) == pathOf(redirect)) {
        if (mainFrame && !_taken) {
            // Set before the callback, so a navigation it starts cannot store a second response.
            // The response itself is stored first because the controller is told next.
            _taken = true;
            _oauth.setResponse(QUrlQuery(address));
            if (_onRedirect) _onRedirect();
        }
        return false;
    }
    if (sameOrigin(address, QUrl(_oauth.authority))) _oauth.setTenant(address.path(QUrl::FullyDecoded));
    return true;
}

}  // namespace velmora::standalone
