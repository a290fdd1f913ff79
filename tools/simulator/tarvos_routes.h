// The remote signing service's paths in the simulator.
#pragma once

namespace velmora::sim {

class SimulatorServer;

// Discovery, account, settings, signature session, one-time codes, CAdES signature over a digest and
// certificate verification, as the remote signing service answers them.
void registerTarvosRoutes(SimulatorServer& server);

}  // namespace velmora::sim
