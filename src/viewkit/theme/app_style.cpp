// The style set-up.
#include "viewkit/theme/app_style.h"

#include "core/brand/app_fonts.h"
#include "viewkit/theme/app_theme.h"
#include "viewkit/theme/velmora_theme.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/my_constant.h"
#include "viewkit/widgets/my_screen_media.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora {

void AppStyle::init() {
    initMyStyle();
    VelmoraTheme::setTheme();
    // Every control that takes the keyboard focus shows it with the kit's ring; Return presses buttons.
    FocusRing::install();
    ButtonKeys::install();
}

void AppStyle::initMyStyle() {
    AppFonts::load();
    MyTextStyle::resetFontStyles();
    MyTextStyle::changeFontFamily(AppFonts::family(QStringLiteral("Poppins")));
    (void)AppTheme::theme();
    MyConstant::setConstant(MyConstantData{containerRadius.medium, cardRadius.medium, buttonRadius.medium});
    MyScreenMedia::flexSpacing = 24;
}

}  // namespace velmora
