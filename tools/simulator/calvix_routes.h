// The process platform's paths in the simulator.
#pragma once

namespace velmora::sim {

class CalvixState;
class SimulatorServer;

// Brand configuration, code exchange and token refresh, accounts, signature token, cases and documents
// (download and put back), signature session, one-time codes (readable through "/_sim/otp?user=<id>"),
// certificate verification and CAdES signature over a digest, as the process platform answers them;
// the digital-identity sign request and the identity provider's page ("/spidsign/login") that takes its
// answer. Every path but the brand configuration, the code exchange, the token refresh and the identity
// sign-in needs "Authorization: Bearer <access token>" of a code exchange; without it the answer is HTTP
// 401.
void registerCalvixRoutes(SimulatorServer& server, CalvixState& platform);

}  // namespace velmora::sim
