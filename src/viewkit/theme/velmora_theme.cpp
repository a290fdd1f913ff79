// The current content and bar themes.
#include "viewkit/theme/velmora_theme.h"

#include "viewkit/theme/theme_customizer.h"

namespace velmora {
namespace {

VelmoraTheme& current() {
    static VelmoraTheme theme;
    return theme;
}

}  // namespace

const VelmoraTheme& VelmoraTheme::theme() {
    return current();
}

void VelmoraTheme::setTheme() {
    const bool dark = ThemeCustomizer::instance().theme == ThemeMode::dark;
    VelmoraTheme theme;
    theme.contentTheme = dark ? darkContentTheme : lightContentTheme;
    for (SignBarTheme* bar : std::initializer_list<SignBarTheme*>{
             &theme.headerBarTheme, &theme.topBarTheme, &theme.bottomBarTheme, &theme.footerBarTheme,
             &theme.leftBarTheme, &theme.rightBarTheme})
        bar->dark = dark;
    current() = theme;
}

void VelmoraTheme::resetForTests() {
    current() = VelmoraTheme();
}

}  // namespace velmora
