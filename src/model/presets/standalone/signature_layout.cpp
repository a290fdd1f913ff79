// Signature layouts and preset groups.
#include "model/presets/standalone/signature_layout.h"

namespace velmora::standalone {

QString signatureLayoutName(SignatureLayout layout) {
    switch (layout) {
        case SignatureLayout::LEFT:
            return QStringLiteral("LEFT");
        case SignatureLayout::RIGHT:
            return QStringLiteral("RIGHT");
        case SignatureLayout::TOP:
            return QStringLiteral("TOP");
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

SettingsGroup settingsGroupFromText(const std::optional<QString>& text) {
    if (text == QStringLiteral("personal")) return SettingsGroup::personal;
    if (text == QStringLiteral("group")) return SettingsGroup::group;
    return SettingsGroup::all;
}

}  // namespace velmora::standalone
