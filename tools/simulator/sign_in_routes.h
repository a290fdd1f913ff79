// The organisation sign-in, simulated on the simulator's own address: the authority the discovery
// announces, its sign-in page with one button, and the authorisation that redirects back with a code the
// identity-token exchange accepts.
#pragma once

#include <QString>

namespace velmora::sim {

class SimulatorServer;

// The tenant the simulated sign-in names, and the authority the discovery announces.
inline const QString kSignInTenant = QStringLiteral("simulator-tenant");
QString signInAuthority(const SimulatorServer& server);
// The only redirect address the simulated sign-in sends codes to.
QString signInRedirect(const SimulatorServer& server);

// GET <authority>/oauth2/v2.0/authorize       302 to /<tenant>/login with the same query
// GET /<tenant>/login                         a page with one button that signs the first user in
// GET /<tenant>/oauth2/v2.0/authorize?user=   302 to the redirect address with the state and a new code
void registerSignInRoutes(SimulatorServer& server);

}  // namespace velmora::sim
