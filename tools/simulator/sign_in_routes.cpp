// The simulated organisation sign-in.
#include "sign_in_routes.h"

#include <QUrl>
#include <QUrlQuery>

#include "simulator_server.h"

namespace velmora::sim {

namespace {

// Plays an organisation sign-in as three GET routes that hand the same query along. The
// authority's authorize path redirects to the tenant's login page, whose form leads to the
// tenant's authorize path, which issues a code through SimulatorState and redirects back to the
// client. All three first pass refuseRequest, as each can be requested directly. The redirect
// address comes from the server's base URL, which start sets, so it is worked out per request and
// not at registration.
SimResponse html(const QString& body, int status = 200) {
    return {status, body.toUtf8(), "text/html; charset=utf-8", {}};
}

SimResponse redirectTo(const QString& location) {
    return {302, QByteArray(), "text/html; charset=utf-8", location.toUtf8()};
}

QString authorizePath(const QString& tenant) {
    return QStringLiteral("/") + tenant + QStringLiteral("/oauth2/v2.0/authorize");
}

// The parameters the authorisation needs, checked: a code request for the one redirect address.
std::optional<SimResponse> refuseRequest(const SimulatorServer& server, const QUrlQuery& query) {
    if (query.queryItemValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return html(QStringLiteral("<p>unsupported response type</p>"), 400);
    // Decoded fully before comparing, since the client sends the address percent-encoded:
    // %3A%2F%2F has to compare equal to the plain :// that signInRedirect gives. The match is
    // exact, so a trailing slash is refused.
    if (query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) != signInRedirect(server))
        return html(QStringLiteral("<p>unknown redirect address</p>"), 400);
    return std::nullopt;
}

}  // namespace

QString signInAuthority(const SimulatorServer& server) {
    return server.baseUrl() + QStringLiteral("/organizations");
}

QString signInRedirect(const SimulatorServer& server) {
    return server.baseUrl() + QStringLiteral("/signin/redirect");
}

void registerSignInRoutes(SimulatorServer& server) {
    SimulatorState& state = server.state();

    // The authority shows the tenant's sign-in page, as the identity provider does.
    server.addRoute(QStringLiteral("GET"), authorizePath(QStringLiteral("organizations")),
                    [&server](const SimRequest& request) {
                        if (auto refused = refuseRequest(server, request.query)) return *refused;
                        // Passes the query on still encoded, so that an & or = inside a value does
                        // not split it.
                        return redirectTo(QStringLiteral("/") + kSignInTenant + QStringLiteral("/login?") +
                                          request.query.toString(QUrl::FullyEncoded));
                    });

    server.addRoute(
        QStringLiteral("GET"), QStringLiteral("/") + kSignInTenant + QStringLiteral("/login"),
        [&server, &state](const SimRequest& request) {
            if (auto refused = refuseRequest(server, request.query)) return *refused;
            const QString user = state.firstUserId();
            QString fields;
            // A GET form replaces the query of its action address with its own fields, so the
            // request's parameters have to travel as hidden inputs, or the next step would refuse
            // them. They come from the client and are escaped before entering the attributes.
            for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded))
                fields += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                              .arg(key.toHtmlEscaped(), value.toHtmlEscaped());
            fields += QStringLiteral("<input type=\"hidden\" name=\"user\" value=\"%1\">")
                          .arg(user.toHtmlEscaped());
            // The three texts go in with one arg call: chained calls would take a %2 or %3 inside
            // an inserted value for a marker.
            return html(
                QStringLiteral(
                    "<!doctype html><html><head><title>Simulated sign-in</title></head>"
                    "<body style=\"font-family:sans-serif;text-align:center;padding-top:80px\">"
                    "<h2>Simulated organisation sign-in</h2>"
                    "<form method=\"get\" action=\"%1\">%2"
                    "<button id=\"signin\" type=\"submit\" style=\"font-size:18px;padding:12px 24px\">"
                    "Sign in as %3</button></form></body></html>")
                    .arg(authorizePath(kSignInTenant), fields, user.toHtmlEscaped()));
        });

    // The tenant's authorisation, after the button: back to the redirect address with a code.
    server.addRoute(
        QStringLiteral("GET"), authorizePath(kSignInTenant), [&server, &state](const SimRequest& request) {
            if (auto refused = refuseRequest(server, request.query)) return *refused;
            const QString user = request.query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
            // Checked before issueSignInCode, which stores whatever user id it is given.
            if (!state.findUser(user)) return html(QStringLiteral("<p>unknown user</p>"), 400);
            // Encodes one value for the redirect's query: a state of a&b goes out as a%26b and
            // reaches the client whole.
            const auto encoded = [](const QString& value) {
                return QString::fromLatin1(QUrl::toPercentEncoding(value));
            };
            const QString sentState =
                request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            return redirectTo(signInRedirect(server) + QStringLiteral("?code=") +
                              encoded(state.issueSignInCode(user)) + QStringLiteral("&state=") +
                              encoded(sentState) + QStringLiteral("&session_state=") +
                              encoded(SimulatorState::randomId()));
        });
}

}  // namespace velmora::sim
