// The view kit's shared state for resetServices(): linked into every test program that has screens, it
// installs itself before main runs.
#include "helpers/theme/app_theme.h"
#include "helpers/theme/theme_customizer.h"
#include "helpers/theme/velmora_theme.h"
#include "helpers/widgets/my_text_style.h"
#include "support/service_reset.h"

namespace {

void resetScreens() {
    velmora::ThemeCustomizer::resetForTests();
    velmora::VelmoraTheme::resetForTests();
    velmora::AppTheme::resetForTests();
    velmora::MyTextStyle::resetForTests();
}

[[maybe_unused]] const bool installed = (velmora::test::installScreensReset(&resetScreens), true);

}  // namespace
