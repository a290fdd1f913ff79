// resetServices() resets the process library's singletons in every test program that links it: this
// file installs the library's reset before main runs.
#include "process/process_reset.h"
#include "support/service_reset.h"

namespace {

[[maybe_unused]] const bool installed =
    (velmora::test::installLibraryReset(VELMORA_LIBRARY_LAYER, &velmora::process::resetProcessForTests),
     true);

}  // namespace
