// The current content and bar themes.
#include "viewkit/theme/velmora_theme.h"

#include "viewkit/theme/theme_customizer.h"

namespace velmora {
namespace {

// Holds the current content and bar themes in one static object that setTheme replaces as a whole.
// setTheme reads the mode from ThemeCustomizer, so the mode must be restored first, and a later
// change of mode needs another setTheme call.
VelmoraTheme& currentTheme() {
    static VelmoraTheme theme;
    return theme;
}

}  // namespace

const VelmoraTheme& VelmoraTheme::theme() {
    return currentTheme();
}

void VelmoraTheme::setTheme() {
    const bool dark = ThemeCustomizer::instance().theme == ThemeMode::dark;
    VelmoraTheme theme;
    theme.contentTheme = dark ? darkContentTheme : lightContentTheme;
    for (SignBarTheme* bar : std::initializer_list<SignBarTheme*>{
             &theme.headerBarTheme, &theme.topBarTheme, &theme.bottomBarTheme, &theme.footerBarTheme,
             &theme.leftBarTheme, &theme.rightBarTheme})
        bar->dark = dark;
    currentTheme() = theme;
}

void VelmoraTheme::resetForTests() {
    currentTheme() = VelmoraTheme();
}

}  // namespace velmora
