// Decides each navigation of the organisation sign-in page. The redirect back to the redirect address
// (same scheme, host, port and path) is never loaded: its "state", "session_state" and "code" are stored
// and the login controller is told once. A provider page (same scheme, host and port as the authority)
// is followed, and "/<tenant>/login" names the tenant. Every other page is followed too. The redirect is
// checked first, so a stand-in that serves both on one origin works; origins compare exactly, so a
// look-alike host is just another page.
#pragma once

#include <QUrl>
#include <functional>

namespace velmora::standalone {

class SignerOauth;

class EntraNavigationDecision {
public:
    // `oauth` gives the authority and redirect address and receives the tenant and the redirect's
    // values; `onRedirect` tells the login controller.
    EntraNavigationDecision(SignerOauth& oauth, std::function<void()> onRedirect);

    // True to let the navigation go on, false to cancel it. Only a navigation of the page itself (not of
    // a frame inside it) is taken as the redirect; a frame's navigation to the redirect is cancelled.
    bool accept(const QUrl& address, bool mainFrame = true);
    // The redirect was taken (the controller was told).
    bool redirectTaken() const { return _taken; }

    // "<scheme>://<host>[:<port>]" of an http or https address with a host; "" for any other address.
    static QString origin(const QUrl& address);

private:
    SignerOauth& _oauth;
    std::function<void()> _onRedirect;
    bool _taken = false;
};

}  // namespace velmora::standalone
