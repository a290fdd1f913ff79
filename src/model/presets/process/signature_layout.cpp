// Process signature layouts and preset groups.
#include "model/presets/process/signature_layout.h"

namespace velmora::process {

// Holds the layout table of the process interface and turns layouts and preset groups into text,
// and group texts back into groups. Layout lookups go through the templates of layout_rows.h,
// which scan these rows from the front, so a layout added to the enum needs a row here to be found
// by name.
std::span<const LayoutRow<SignatureLayout>> layoutRows() {
    // LEFT first: it is the layout of a name no row has.
    static constexpr LayoutRow<SignatureLayout> kRows[] = {
        {"LEFT", SignatureLayout::LEFT, 0.25, AppearanceArrangement::left},
        {"RIGHT", SignatureLayout::RIGHT, 0.25, AppearanceArrangement::right},
        {"TOP", SignatureLayout::TOP, 1.0 / 6, AppearanceArrangement::top},
        {"WEXTORTOP", SignatureLayout::WEXTORTOP, 1.0 / 6, AppearanceArrangement::wextorTop},
        {"BOTTOM", SignatureLayout::BOTTOM, 1.0 / 6, AppearanceArrangement::bottom},
        {"FULL", SignatureLayout::FULL, 0.25, AppearanceArrangement::full},
        {"TEXT", SignatureLayout::TEXT, 0.125, AppearanceArrangement::text},
    };
    // The array is static, so the span stays valid after the return.
    return kRows;
}

QString signatureLayoutName(SignatureLayout layout) {
    // EMPTY has no row and gives "EMPTY", hence "SignatureLayout.EMPTY" from toString.
    return layoutRowName(layoutRows(), layout);
}

QString toString(SignatureLayout layout) {
    return QStringLiteral("SignatureLayout.") + signatureLayoutName(layout);
}

QString toString(SettingsGroup group) {
    switch (group) {
        case SettingsGroup::personal:
            return QStringLiteral("SettingsGroup.personal");
        case SettingsGroup::group:
            return QStringLiteral("SettingsGroup.group");
        case SettingsGroup::all:
            break;
    }
    return QStringLiteral("SettingsGroup.all");
}

SettingsGroup settingsGroupFromText(const std::optional<QString>& text) {
    // An optional without a value compares unequal to both texts, so it falls through to all, as
    // "Personal" does.
    if (text == QStringLiteral("personal")) return SettingsGroup::personal;
    if (text == QStringLiteral("group")) return SettingsGroup::group;
    return SettingsGroup::all;
}

}  // namespace velmora::process
