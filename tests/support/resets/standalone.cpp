// resetServices() resets the standalone library's singletons in every test program that links it: this
// file installs the library's reset before main runs.
#include "standalone/documents/workspace_seams.h"
#include "standalone/standalone_reset.h"
#include "support/service_reset.h"

namespace {

[[maybe_unused]] const bool installed =
    (velmora::test::installLibraryReset(VELMORA_LIBRARY_LAYER, &velmora::standalone::resetStandaloneForTests),
     true);

// The program's end stops the workspace's open-with watcher, which otherwise waits for its next pass for
// ever (on a test's clock that is gone, too).
[[maybe_unused]] const bool stopsOpenWith =
    (velmora::test::installAfterAllTests(&velmora::standalone::WorkspaceSeams::stopOpenWith), true);

}  // namespace
