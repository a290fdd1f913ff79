// resetServices() resets the signatures library's singletons in every test program that links it: this
// file installs the library's reset before main runs.
#include "signatures/signatures_reset.h"
#include "support/service_reset.h"

namespace {

[[maybe_unused]] const bool installed =
    (velmora::test::installLibraryReset(VELMORA_LIBRARY_LAYER, &velmora::resetSignaturesForTests), true);

}  // namespace
