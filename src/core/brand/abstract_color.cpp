// The brand colour slots.
#include "core/brand/abstract_color.h"

namespace velmora {

// The primary equals level 500, and shade() falls back to it for a level missing from the map:
// shade(550) gives 0xFF9C27B0, while shade(100) gives 0xFFE1BEE7. The levels run from the lightest
// at 50 to the darkest at 900.
MaterialSwatch palette::purple() {
    return MaterialSwatch{0xFF9C27B0,
                          {{50, 0xFFF3E5F5},
                           {100, 0xFFE1BEE7},
                           {200, 0xFFCE93D8},
                           {300, 0xFFBA68C8},
                           {400, 0xFFAB47BC},
                           {500, 0xFF9C27B0},
                           {600, 0xFF8E24AA},
                           {700, 0xFF7B1FA2},
                           {800, 0xFF6A1B9A},
                           {900, 0xFF4A148C}}};
}

// The single-colour slots have no initialisers in the class, so each must get its value here. One
// left out would hold an indeterminate value, which colorSlots() and the comparison would then
// read.
AbstractColor::AbstractColor() {
    using namespace palette;
    // Each chain gives one palette value to a whole group of slots. To recolour a single slot,
    // take it out of its chain; changing the constant recolours every slot that uses it.
    primary = icon = confirmAction = addedField = selectedLanguage = workspaceMenu = successText =
        iconActive = buttonConfirm = progressBar = checkMark = tabIndicator = footerIcon = signedMark =
            kGreen;
    selectedMenu = heading = fileName = link = highlight = titleText = buttonSecondary = menuText =
        tabSelected = focusBorder = infoText = headerBackground = kBlue;
    onPrimary = snackText = iconOnColor = cardBackground = pageWhite = dialogBackground = tabText =
        buttonText = panelBackground = menuBackground = inputBackground = headerText = kWhite;
    secondaryText = tooltip = inactiveTab = hint = disabledText = iconInactive = captionText = placeholder =
        spinnerGrey = kWarmGrey;
    errorSnack = errorText = failedSignature = errorIcon = kDarkRed;
    pageBackground = panelBackgroundGrey = bodyBackground = kLightGrey;
    divider = dimOverlay = shadow = kSlate;
    bodyText = fieldText = titleDark = kNearBlack;
    dropZone = tabBackground = kOffWhite;
    topMenuBorder = topMenuBorderHover = kMidGrey;
    commandBarEntry = settingsBorder = kPaleGrey;
    toSignMark = toSignBorder = kBrightRed;
    // The one palette value here that is not opaque: its alpha is 0x14, 20 of 255 or about 8 per
    // cent, so what lies under the row shows through.
    fieldRowBackground = kTranslucentTeal;
    confirmDivider = kDividerGrey;
    // A family of shades and not a QRgb, so colorSlots() cannot list it and operator== compares it
    // separately.
    previewHighlight = purple();
    errorPageText = kBrownRed;
    organisationButton = kLinkBlue;
    warning = kOrange;
}

// Written by hand in declaration order and kept in step with the fields: operator== compares these
// lists, so two palettes that differ only in a slot missing here would count as equal. Positions
// follow the groups: primary is at 0, selectedMenu at 14 (after 14 greens) and onPrimary at 26
// (after 12 blues). A new slot needs a field, a value in the constructor, an entry here and one
// more in kSlotCount, which also counts the swatch (73 + 1).
QList<QRgb> AbstractColor::colorSlots() const {
    return {primary,
            icon,
            confirmAction,
            addedField,
            selectedLanguage,
            workspaceMenu,
            successText,
            iconActive,
            buttonConfirm,
            progressBar,
            checkMark,
            tabIndicator,
            footerIcon,
            signedMark,
            selectedMenu,
            heading,
            fileName,
            link,
            highlight,
            titleText,
            buttonSecondary,
            menuText,
            tabSelected,
            focusBorder,
            infoText,
            headerBackground,
            onPrimary,
            snackText,
            iconOnColor,
            cardBackground,
            pageWhite,
            dialogBackground,
            tabText,
            buttonText,
            panelBackground,
            menuBackground,
            inputBackground,
            headerText,
            secondaryText,
            tooltip,
            inactiveTab,
            hint,
            disabledText,
            iconInactive,
            captionText,
            placeholder,
            spinnerGrey,
            errorSnack,
            errorText,
            failedSignature,
            errorIcon,
            pageBackground,
            panelBackgroundGrey,
            bodyBackground,
            divider,
            dimOverlay,
            shadow,
            bodyText,
            fieldText,
            titleDark,
            dropZone,
            tabBackground,
            topMenuBorder,
            topMenuBorderHover,
            commandBarEntry,
            settingsBorder,
            toSignMark,
            toSignBorder,
            fieldRowBackground,
            confirmDivider,
            errorPageText,
            organisationButton,
            warning};
}

}  // namespace velmora
