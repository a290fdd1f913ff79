// The standalone interface's steps that span several endpoints of the remote signing service: the
// start-up discovery, the two login loops over the enabled services, the scan of the services not yet
// asked, and the pages opened in the system browser. A repository has no state of its own (everything
// lives in TarvosConfig): make one per use.
#pragma once

#include <QCoroTask>
#include <QString>

#include "core/bloc/launch.h"
#include "model/signing_service/standalone/tarvos_get_signer_response.h"

namespace velmora {

// The organisation sign-in data the start-up discovery found (authority, scope, redirect address).
extern QString oauth2Authority;
extern QString oauth2Scope;
extern QString oauth2RedirectUri;

}  // namespace velmora

namespace velmora::standalone {

class Signer;

class TarvosRepository {
public:
    // Learns the signing services and the organisation sign-in, and appends the services whose code is
    // not yet enabled to the enabled list. Never fails.
    QCoro::Task<> discovery();
    // Asks the enabled services in order until one knows the signer (user id and password): that one
    // becomes current and the user's settings document is loaded from it. Answers the failure the loop
    // kept when none did (the placeholder for an empty list); TarvosException "C010" on an unexpected
    // error. A login for an `owner` (the login the person may cancel) ends where it waits with
    // TaskCancelled once the owner's scope is cancelled, its call aborted and the settings untouched.
    QCoro::Task<TarvosGetSignerResponse> loginAvailable(Signer* signer, TaskToken owner = {});
    // The same after an organisation sign-in, with its authorisation code (never traced).
    QCoro::Task<TarvosGetSignerResponse> tokenAvailable(QString realm, QString clientId, QString code,
                                                        TaskToken owner = {});
    // Asks the enabled services the login did not ask and stores the list of those that know the signer
    // ("velmora.services"). TarvosException "C010" on an unexpected error.
    QCoro::Task<> scan(Signer* signer);

    // Open the address in the system browser (http and https only); never fail.
    void openSupportPage();
    void openRecoveryPage();
    void openBrowser(const QString& address);
};

}  // namespace velmora::standalone
