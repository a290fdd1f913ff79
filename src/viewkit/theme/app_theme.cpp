// The kit themes.
#include "viewkit/theme/app_theme.h"

#include <optional>

#include "viewkit/theme/theme_customizer.h"

namespace velmora {
namespace {

// Holds the one theme in force, empty until `AppTheme::theme` first fills it. Being a function's
// static, it is built on first use, so a caller during start-up never meets it unconstructed. It
// returns a reference so that `theme` and `resetForTests` change the same object.
std::optional<KitTheme>& inForce() {
    static std::optional<KitTheme> theme;
    return theme;
}

// Replaces the alpha and keeps the colour: 0xFFEEEEEE with alpha 100 (0x64) gives 0x64EEEEEE,
// about 39% opaque. The old alpha is dropped, not multiplied in.
QRgb withAlpha(QRgb color, int alpha) {
    return qRgba(qRed(color), qGreen(color), qBlue(color), alpha);
}

}  // namespace

// Builds a new value at each call and leaves the theme in force alone. Colours are 0xAARRGGBB, so
// the leading byte must be FF for an opaque one.
KitTheme AppTheme::lightTheme() {
    KitTheme t;
    t.dark = false;
    t.primaryColor = primaryColor;
    t.scaffoldBackground = 0xFFF5F5F5;
    // Alpha 0: fully transparent, not black.
    t.canvasColor = 0x00000000;
    t.appBarBackground = 0xFFF5F5F5;
    t.appBarIcon = 0xFF495057;
    t.cardColor = 0xFFFFFFFF;
    // Generated from the seed 0xFF2E87A6 (light).
    t.colorScheme = {0xFF00677F, 0xFFFFFFFF, 0xFFFBFCFE, 0xFF191C1E, 0xFFFBFCFE, 0xFF191C1E, 0xFFBA1A1A};
    t.snackBarActionText = 0xFFFFFFFF;
    t.fabForeground = 0xFFEEEEEE;
    t.fabBackground = primaryColor;
    t.fabSplash = withAlpha(0xFFEEEEEE, 100);
    t.fabElevation = 4;
    t.fabHighlightElevation = 8;
    t.dividerColor = 0xFFDDDDDD;
    t.dividerThickness = 1;
    t.bottomAppBarColor = 0xFFEEEEEE;
    t.bottomAppBarElevation = 2;
    t.tabIndicator = primaryColor;
    t.tabLabel = primaryColor;
    t.tabUnselectedLabel = 0xFF495057;
    t.tabIndicatorWidth = 2;
    t.sliderTrackHeight = 4;
    t.sliderActiveTrack = primaryColor;
    t.sliderThumb = primaryColor;
    t.sliderInactiveTrack = withAlpha(primaryColor, 140);
    t.sliderInactiveTick = 0xFFFFCDD2;
    t.sliderValueText = 0xFFEEEEEE;
    t.checkboxFill = primaryColor;
    t.checkboxCheck = 0xFFFFFFFF;
    t.checkboxRadius = 2;
    t.switchThumbSelected = primaryColor;
    t.switchThumb = 0xFFFFFFFF;
    t.splashColor = withAlpha(0xFFFFFFFF, 100);
    t.indicatorColor = 0xFFEEEEEE;
    t.highlightColor = 0xFFEEEEEE;
    // Black at alpha 0x61 (97 of 255, about 38%), so what lies beneath shows through; the dark
    // theme uses an opaque grey instead.
    t.disabledColor = 0x61000000;
    t.shadowColor = 0xFF000000;
    return t;
}

KitTheme AppTheme::darkTheme() {
    KitTheme t;
    t.dark = true;
    t.primaryColor = 0xFF4DDADA;
    t.scaffoldBackground = 0xFF262729;
    t.canvasColor = 0x00000000;
    t.appBarBackground = 0xFF262729;
    t.appBarIcon = 0xFFFFFFFF;
    t.cardColor = 0xFF1B1B1C;
    // Generated from the seed 0xFF067070 (dark), background and on-background given.
    t.colorScheme = {0xFF4CDADA, 0xFF003737, 0xFF262729, 0xFFD7D7D7, 0xFF191C1C, 0xFFE0E3E2, 0xFFFFB4AB};
    t.snackBarActionText = 0xFFFFFFFF;
    t.fabForeground = 0xFFFFFFFF;
    // The plain name is the constant `lightTheme` uses too, not the 0xFF4DDADA set in
    // `t.primaryColor` above; changing that field does not reach this colour, the tabs or the
    // inactive slider track.
    t.fabBackground = primaryColor;
    t.fabSplash = withAlpha(0xFFFFFFFF, 100);
    t.fabElevation = 4;
    t.fabHighlightElevation = 8;
    t.dividerColor = 0xFF393A41;
    t.dividerThickness = 1;
    t.bottomAppBarColor = 0xFF464C52;
    t.bottomAppBarElevation = 2;
    t.tabIndicator = primaryColor;
    t.tabLabel = primaryColor;
    t.tabUnselectedLabel = 0xFF495057;
    t.tabIndicatorWidth = 2;
    t.sliderTrackHeight = 4;
    t.sliderActiveTrack = 0xFF4DDADA;
    t.sliderThumb = 0xFF4DDADA;
    t.sliderInactiveTrack = withAlpha(primaryColor, 100);
    t.sliderInactiveTick = 0xFFFFCDD2;
    t.sliderValueText = 0xFFFFFFFF;
    t.checkboxFill = 0xFF4DDADA;
    t.checkboxCheck = 0xFFFFFFFF;
    t.checkboxRadius = 2;
    t.switchThumbSelected = 0xFF4DDADA;
    t.switchThumb = 0xFFFFFFFF;
    t.splashColor = withAlpha(0xFFFFFFFF, 100);
    t.indicatorColor = 0xFFFFFFFF;
    t.highlightColor = 0xFF47484B;
    t.disabledColor = 0xFFA3A3A3;
    t.shadowColor = 0xFF000000;
    return t;
}

// Reads the mode at the time of the call; every mode other than light gives the dark theme.
KitTheme AppTheme::getThemeFromThemeMode() {
    return ThemeCustomizer::instance().theme == ThemeMode::light ? lightTheme() : darkTheme();
}

// The first call fixes the choice, so the mode must be set before it: a later change of mode has
// no effect here until a reset. `AppStyle::initMyStyle` makes this call for that effect alone.
const KitTheme& AppTheme::theme() {
    if (!inForce()) inForce() = getThemeFromThemeMode();
    return *inForce();
}

// The next `theme` call chooses again from the current mode. References got from `theme` earlier
// must not be used after this.
void AppTheme::resetForTests() {
    inForce().reset();
}

}  // namespace velmora
