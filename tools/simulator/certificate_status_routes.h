// Certificate status in the simulator: answers from a table kept per signer serial, so tests and
// demonstrations can make a certificate good, expired, suspended or revoked.
//
// The table is the file "certificate-status.json" in the state folder, read at every question (write it
// at any time; no restart):
//   { "<decimal serial>": {"status": "GOOD" | "EXPIRED" | "SUSPENDED" | "REVOKED" | "FAIL",
//                          "reason": "<revocationReason>",          REVOKED only; default "aACompromise"
//                          "revocationDate": "<text>"}, ... }       REVOKED and SUSPENDED; optional
// A serial that is not in the table is GOOD. "FAIL" answers the question with a refusal ("098"). To fail
// every question (an error code, a time-out, an HTTP status), use the fault control path on the
// verification path.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::sim {

class SimulatorServer;
class SimulatorState;

// The trust-chain entry of the DER certificate with the status the table gives its serial; none when the
// table says "FAIL". Throws std::runtime_error when the bytes are no certificate.
std::optional<nlohmann::ordered_json> certificateStatusEntry(const SimulatorState& state,
                                                             const QByteArray& der);

// The remote signing service's verification path answered from the table (replaces the plain answer
// of registerTarvosRoutes; register after it).
void registerCertificateStatusRoutes(SimulatorServer& server);

}  // namespace velmora::sim
