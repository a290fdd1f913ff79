// resetServices() resets the clients library's singletons in every test program that links it: this
// file installs the library's reset before main runs.
#include "clients/clients_reset.h"
#include "support/service_reset.h"

namespace {

// The configurations the tasks a test left may still use: reset once those have ended.
[[maybe_unused]] const bool installed =
    (velmora::test::installLibraryReset(VELMORA_LIBRARY_LAYER, &velmora::resetClientsForTests,
                                        velmora::test::ResetStage::afterTasksEnd),
     true);

}  // namespace
