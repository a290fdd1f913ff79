// Puts the profile dialog and the workspace settings dialog into every workspace page (through the page's
// install points); each follows the page controller's states.
#pragma once

namespace velmora::standalone {

void installWorkspaceDialogs();

}  // namespace velmora::standalone
