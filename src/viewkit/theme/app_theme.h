// The view kit's light and dark themes, as plain data the kit components paint from. The root shells
// install their own plain theme (`ShellTheme`), so the kit theme is never the application-wide one.
#pragma once

#include <QColor>

namespace velmora {

// The colours of a Material colour scheme that the kit reads. Seed-derived values are fixed here.
struct ColorSchemeData {
    QRgb primary;
    QRgb onPrimary;
    QRgb background;
    QRgb onBackground;
    QRgb surface;
    QRgb onSurface;
    QRgb error;
};

struct KitTheme {
    bool dark = false;
    QRgb primaryColor;
    QRgb scaffoldBackground;
    QRgb canvasColor;
    QRgb appBarBackground;
    QRgb appBarIcon;
    QRgb cardColor;
    ColorSchemeData colorScheme;
    QRgb snackBarActionText;
    QRgb fabForeground, fabBackground, fabSplash;
    double fabElevation, fabHighlightElevation;
    QRgb dividerColor;
    double dividerThickness;
    QRgb bottomAppBarColor;
    double bottomAppBarElevation;
    QRgb tabIndicator, tabLabel, tabUnselectedLabel;
    double tabIndicatorWidth;
    double sliderTrackHeight;
    QRgb sliderActiveTrack, sliderThumb, sliderInactiveTrack, sliderInactiveTick, sliderValueText;
    QRgb checkboxFill, checkboxCheck;
    double checkboxRadius;
    QRgb switchThumbSelected, switchThumb;
    QRgb splashColor, indicatorColor, highlightColor, disabledColor;
    // The kit's shadow colour (the toolkit default: black).
    QRgb shadowColor;
};

class AppTheme {
public:
    static constexpr QRgb primaryColor = 0xFF006784;

    static KitTheme lightTheme();
    static KitTheme darkTheme();
    // The theme in force: computed on first use from the theme mode, then kept.
    static const KitTheme& theme();
    // light for the light mode; dark for dark and for system.
    static KitTheme getThemeFromThemeMode();

    // Test seam: forget the theme in force so the next use computes it again.
    static void resetForTests();
};

// The plain toolkit theme the root shells install (the toolkit's default colours with transparent
// splash, highlight and hover); buttons without a colour of their own take its primary colour.
struct ShellTheme {
    static constexpr QRgb primary = 0xFF2196F3;
    static constexpr QRgb onPrimary = 0xFFFFFFFF;
    static constexpr QRgb background = 0xFFFFFFFF;
};

}  // namespace velmora
