// Signature layouts and preset groups.
#include "model/presets/standalone/signature_layout.h"

namespace velmora::standalone {

// Keeps one static table that ties each named signature layout to its settings text, provisional
// ratio and composer arrangement, and turns the stored group text into its enum value. Lookups go
// through the shared row helpers, so a new layout needs a row here before its name can be read.
std::span<const LayoutRow<SignatureLayout>> layoutRows() {
    // LEFT first: it is the layout of a name no row has.
    static constexpr LayoutRow<SignatureLayout> kRows[] = {
        {"LEFT", SignatureLayout::LEFT, 0.25, AppearanceArrangement::left},
        {"RIGHT", SignatureLayout::RIGHT, 0.25, AppearanceArrangement::right},
        {"TOP", SignatureLayout::TOP, 1.0 / 6, AppearanceArrangement::top},
        {"BOTTOM", SignatureLayout::BOTTOM, 1.0 / 6, AppearanceArrangement::bottom},
        {"FULL", SignatureLayout::FULL, 0.25, AppearanceArrangement::full},
        {"TEXT", SignatureLayout::TEXT, 0.125, AppearanceArrangement::text},
    };
    // The span stays valid after the return because kRows has static storage.
    return kRows;
}

QString signatureLayoutName(SignatureLayout layout) {
    return layoutRowName(layoutRows(), layout);
}

SettingsGroup settingsGroupFromText(const std::optional<QString>& text) {
    // An empty optional compares unequal to both texts, so a missing group needs no check of its
    // own.
    if (text == QStringLiteral("personal")) return SettingsGroup::personal;
    if (text == QStringLiteral("group")) return SettingsGroup::group;
    return SettingsGroup::all;
}

}  // namespace velmora::standalone
