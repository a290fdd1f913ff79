// The brand's colour slots: 74 fixed ARGB values over an 18-colour palette. One slot holds a swatch
// (the Material purple family) instead of a single colour.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>

namespace velmora {

// A family of shades with its primary value, as the Material palette defines it.
struct MaterialSwatch {
    QRgb primary = 0;
    QMap<int, QRgb> shades;  // 50, 100, ... 900
    QRgb shade(int level) const { return shades.value(level, primary); }
    bool operator==(const MaterialSwatch&) const = default;
};

// The brand palette.
namespace palette {
inline constexpr QRgb kGreen = 0xFF1E8B3C;
inline constexpr QRgb kBlue = 0xFF235789;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kWarmGrey = 0xFF9A9696;
inline constexpr QRgb kDarkRed = 0xFFA52D35;
inline constexpr QRgb kLightGrey = 0xFFE1E3E5;
inline constexpr QRgb kSlate = 0xFF313A46;
inline constexpr QRgb kNearBlack = 0xFF2C3036;
inline constexpr QRgb kOffWhite = 0xFFF4F4F4;
inline constexpr QRgb kMidGrey = 0xFFBFBDBD;
inline constexpr QRgb kPaleGrey = 0xFFE9E9E9;
inline constexpr QRgb kBrightRed = 0xFFED230D;
inline constexpr QRgb kTranslucentTeal = 0x14006784;
inline constexpr QRgb kDividerGrey = 0xFFDDDDDD;
inline constexpr QRgb kBrownRed = 0xFF761805;
inline constexpr QRgb kLinkBlue = 0xFF1662C7;
inline constexpr QRgb kOrange = 0xFFFF9400;
MaterialSwatch purple();
}  // namespace palette

class AbstractColor {
public:
    AbstractColor();
    virtual ~AbstractColor() = default;

    // brand green
    QRgb primary, icon, confirmAction, addedField, selectedLanguage, workspaceMenu, successText, iconActive,
        buttonConfirm, progressBar, checkMark, tabIndicator, footerIcon, signedMark;
    // brand blue
    QRgb selectedMenu, heading, fileName, link, highlight, titleText, buttonSecondary, menuText, tabSelected,
        focusBorder, infoText, headerBackground;
    // white
    QRgb onPrimary, snackText, iconOnColor, cardBackground, pageWhite, dialogBackground, tabText, buttonText,
        panelBackground, menuBackground, inputBackground, headerText;
    // warm grey
    QRgb secondaryText, tooltip, inactiveTab, hint, disabledText, iconInactive, captionText, placeholder,
        spinnerGrey;
    // dark red
    QRgb errorSnack, errorText, failedSignature, errorIcon;
    // light grey
    QRgb pageBackground, panelBackgroundGrey, bodyBackground;
    // slate
    QRgb divider, dimOverlay, shadow;
    // near black
    QRgb bodyText, fieldText, titleDark;
    // off-white
    QRgb dropZone, tabBackground;
    // mid grey
    QRgb topMenuBorder, topMenuBorderHover;
    // pale grey
    QRgb commandBarEntry, settingsBorder;
    // bright red
    QRgb toSignMark, toSignBorder;
    QRgb fieldRowBackground;          // translucent teal
    QRgb confirmDivider;              // divider grey
    MaterialSwatch previewHighlight;  // purple swatch
    QRgb errorPageText;               // brown red
    QRgb organisationButton;          // link blue
    QRgb warning;                     // orange

    // Every single-colour slot, in declaration order (73; the swatch slot is `previewHighlight`).
    QList<QRgb> colorSlots() const;
    static constexpr int kSlotCount = 74;

    bool operator==(const AbstractColor& other) const {
        return colorSlots() == other.colorSlots() && previewHighlight == other.previewHighlight;
    }
};

}  // namespace velmora
