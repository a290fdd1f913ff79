// Where the image goes in a signature appearance, and the group a preset belongs to.
#pragma once

#include <QString>
#include <optional>
#include <span>

#include "model/presets/layout_rows.h"

namespace velmora::standalone {

// LEFT image left of the text, RIGHT right of it, TOP above, BOTTOM below, FULL image only, TEXT text
// only; EMPTY marks a blank working copy. The value's name is what the settings document stores.
enum class SignatureLayout { LEFT, RIGHT, TOP, BOTTOM, FULL, TEXT, EMPTY };

// One row per layout a settings document names, LEFT first (EMPTY has none).
std::span<const LayoutRow<SignatureLayout>> layoutRows();
QString signatureLayoutName(SignatureLayout layout);

// The preset's group as the settings document gives it; kept, not used by the standalone interface.
enum class SettingsGroup { personal, group, all };

// "personal" and "group" (exact case) give their group; any other text or none gives all.
SettingsGroup settingsGroupFromText(const std::optional<QString>& text);

}  // namespace velmora::standalone
