// The process interface's steps over several remote signing services: the start-up discovery and the
// login loop of a signer whose platform account has no certificate. Stateless: make one per use.
#pragma once

#include <QCoroTask>

#include "clients/signing_service/process/tarvos_responses.h"

namespace velmora::process {

class SignerBean;

class TarvosRepository {
public:
    // Learns the services, appends those whose code is not yet enabled, and makes the first available
    // one current. Never fails.
    QCoro::Task<> discovery();
    // Asks the enabled services in order until one knows the signer; that one stays current and the
    // settings document is loaded from it. TarvosException "C010" on an unexpected error.
    QCoro::Task<TarvosGetSignerResponse> loginAvailable(SignerBean* bean);
};

}  // namespace velmora::process
