// The clients library's singletons back to their first state, for tests (see clients_reset.h).
#include "clients/clients_reset.h"

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_config.h"

namespace velmora {

void resetClientsForTests() {
    CalvixClient::resetForTests();
    CalvixConfig::resetForTests();
    process::TarvosConfig::resetForTests();
    standalone::TarvosConfig::resetForTests();
}

}  // namespace velmora
