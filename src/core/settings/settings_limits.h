// How large the settings document may grow, worked out from the preset editor's image limit. The signing
// service keeps the document the program writes and sends it back with the account at every login, so
// what the program lets a person save must stay readable there: a save whose document is past kMaxText
// is refused, and the account answers are read up to kMaxText and the rest of an account
// (AnswerLimits::kAccount).
#pragma once

#include <QtGlobal>

#include "core/appearance/appearance_composer.h"

namespace velmora {

// The length of the standard Base64 text of `bytes` bytes.
constexpr qint64 base64TextLength(qint64 bytes) {
    return (bytes + 2) / 3 * 4;
}

struct SettingsLimits {
    // The largest image a preset takes: the editor refuses a larger file.
    static constexpr qint64 kMaxImageBytes = AppearanceComposer::kMaxImageBytes;
    // How many images at that limit the document may hold. The presets come from the service and their
    // number has no bound of its own; the brand's document has three. This leaves room for two more, and
    // keeps the largest account answer near 11 MB.
    static constexpr qint64 kMaxFullImages = 5;
    // One image as the document writes it: {"key": <a UUID>, "base64": <its text>} and a comma.
    static constexpr qint64 kImageEntryBytes = base64TextLength(kMaxImageBytes) + 64;
    // Everything else in the document: the presets' own members, layouts, providers, switches, help
    // addresses.
    static constexpr qint64 kOtherBytes = qint64(1) << 20;
    // The document's JSON text at its largest, and that text as it travels: Base64 of its UTF-8 bytes.
    static constexpr qint64 kMaxJsonBytes = kMaxFullImages * kImageEntryBytes + kOtherBytes;
    static constexpr qint64 kMaxText = base64TextLength(kMaxJsonBytes);
};

}  // namespace velmora
