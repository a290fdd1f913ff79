// One entry of a popup list of the signing page (signers of the signed fields, field types, languages):
// a separator line or a selectable entry with its key, label, pressed colour and the event it sends.
#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

namespace velmora::process {

class SignerEvent;

enum class CustomPopupItemType { divider, item };

struct CustomPopupItem {
    CustomPopupItemType type = CustomPopupItemType::item;
    // Compared with the menu's selected value; "" for the entry that stands for all.
    QString value;
    std::optional<QString> plainText;
    std::optional<QString> locKey;
    // Overlay colour while pressed or hovered.
    std::optional<QColor> color;
    // Present on every item entry.
    std::shared_ptr<const SignerEvent> event;

    static CustomPopupItem divider() {
        return CustomPopupItem{CustomPopupItemType::divider, {}, {}, {}, {}, {}};
    }
};

}  // namespace velmora::process
