// One entry of a command list of the signing page (command bar, field palette, right column): a title,
// a separator line, a button with icon and label, an icon-only button or a small text, with its colours,
// texts and the event a tap sends to the signing controller. The colour getters give the look of an
// enabled and of a disabled entry.
#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

#include "core/brand/abstract_color.h"
#include "core/brand/abstract_image.h"

namespace velmora::process {

class SignerEvent;

// The spelling "buttoms" is the entry type's name.
enum class CommandItemType { title, divider, item, buttoms, text };

// The command palette's colours.
struct CommandColors {
    static constexpr QRgb green = palette::kGreen;
    static constexpr QRgb blue = palette::kBlue;
    static constexpr QRgb lightGrey = palette::kPaleGrey;
    static constexpr QRgb white = palette::kWhite;
    static constexpr QRgb darkRed = palette::kBrownRed;
    static constexpr QRgb disabled = palette::kWarmGrey;
};

class CommandItem {
public:
    CommandItemType type = CommandItemType::item;
    bool enabled = true;
    std::optional<IconGlyph> icon;
    std::optional<QString> plainText;
    std::optional<QString> locKey;
    std::optional<QString> tooltipKey;
    // The colours as given; the getters below apply the enabled and disabled rules.
    std::optional<QColor> iconColorSet;
    std::optional<QColor> textColorSet;
    std::optional<QColor> backgroundColorSet;
    std::optional<QColor> splashColorSet;
    // Sent to the signing controller on a tap of an enabled entry; none for entries without action.
    std::shared_ptr<const SignerEvent> event;

    // Enabled: the colour given, else green. Disabled: grey.
    QColor iconColor() const;
    QColor textColor() const;
    // Enabled: the colour given, else green. Disabled: the colour given, else grey.
    QColor backgroundColor() const;
    // Enabled: the colour given, else green. Disabled: transparent.
    QColor splashColor() const;
    // The translation of locKey when set, else plainText, else "".
    QString text() const;
    // A tap sends the event only when the entry is enabled and has one.
    bool sendsOnTap() const { return enabled && event != nullptr; }

    // The title entry of a floating panel: the key's text and a close button that sends `closeEvent`,
    // icon and text blue, light grey press colour.
    static CommandItem panelTitle(const QString& locKey, std::shared_ptr<const SignerEvent> closeEvent);

    static CommandItem divider() {
        CommandItem item;
        item.type = CommandItemType::divider;
        return item;
    }
};

}  // namespace velmora::process
