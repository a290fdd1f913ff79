// resetServices() resets the workspace model library's singletons in every test program that links it: this
// file installs the library's reset before main runs.
#include "support/service_reset.h"
#include "workspace_model/workspace_model_reset.h"

namespace {

[[maybe_unused]] const bool installed =
    (velmora::test::installLibraryReset(VELMORA_LIBRARY_LAYER, &velmora::resetWorkspaceModelForTests), true);

}  // namespace
