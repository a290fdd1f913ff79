// Process signature layouts and preset groups.
#include "model/presets/process/signature_layout.h"

namespace velmora::process {

QString signatureLayoutName(SignatureLayout layout) {
    switch (layout) {
        case SignatureLayout::LEFT:
            return QStringLiteral("LEFT");
        case SignatureLayout::RIGHT:
            return QStringLiteral("RIGHT");
        case SignatureLayout::TOP:
            return QStringLiteral("TOP");
        case SignatureLayout::WEXTORTOP:
            return QStringLiteral("WEXTORTOP");
        case SignatureLayout::BOTTOM:
            return QStringLiteral("BOTTOM");
        case SignatureLayout::FULL:
            return QStringLiteral("FULL");
        case SignatureLayout::TEXT:
            return QStringLiteral("TEXT");
        case SignatureLayout::EMPTY:
            break;
    }
    return QStringLiteral("EMPTY");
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
    if (text == QStringLiteral("personal")) return SettingsGroup::personal;
    if (text == QStringLiteral("group")) return SettingsGroup::group;
    return SettingsGroup::all;
}

}  // namespace velmora::process
