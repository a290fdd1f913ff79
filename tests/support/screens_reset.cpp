// The view kit's shared state for resetServices(): linked into every test program that has screens, it
// installs itself before main runs.
#include "support/service_reset.h"
#include "viewkit/theme/app_theme.h"
#include "viewkit/theme/theme_customizer.h"
#include "viewkit/theme/velmora_theme.h"
#include "viewkit/widgets/my_text_style.h"

namespace {

void resetScreens() {
    velmora::ThemeCustomizer::resetForTests();
    velmora::VelmoraTheme::resetForTests();
    velmora::AppTheme::resetForTests();
    velmora::MyTextStyle::resetForTests();
}

[[maybe_unused]] const bool installed = (velmora::test::installScreensReset(&resetScreens), true);

}  // namespace
