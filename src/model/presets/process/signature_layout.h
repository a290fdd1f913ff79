// How image and text are arranged in a process signature appearance, and the group a preset belongs to.
#pragma once

#include <QString>
#include <optional>
#include <span>

#include "model/presets/layout_rows.h"

namespace velmora::process {

// LEFT image left of the text, RIGHT right of it, TOP above, WEXTORTOP above with a separator line and
// the edition logo, BOTTOM below, FULL image only, TEXT text only; EMPTY marks a preset never bound.
enum class SignatureLayout { LEFT, RIGHT, TOP, WEXTORTOP, BOTTOM, FULL, TEXT, EMPTY };

// "LEFT", "WEXTORTOP", ...
// One row per layout a settings document names, LEFT first (EMPTY has none).
std::span<const LayoutRow<SignatureLayout>> layoutRows();
QString signatureLayoutName(SignatureLayout layout);
// "SignatureLayout." followed by the name.
QString toString(SignatureLayout layout);

// Kept with the preset; no operation of the process interface filters on it.
enum class SettingsGroup { all, personal, group };

// "SettingsGroup." followed by the name.
QString toString(SettingsGroup group);
// "personal" and "group" (exact case) give their group; any other text or none gives all.
SettingsGroup settingsGroupFromText(const std::optional<QString>& text);

}  // namespace velmora::process
