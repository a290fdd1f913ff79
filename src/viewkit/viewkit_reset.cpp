// The viewkit library's singletons back to their first state, for tests (see viewkit_reset.h).
#include "viewkit/viewkit_reset.h"

#include "viewkit/theme/app_theme.h"
#include "viewkit/theme/theme_customizer.h"
#include "viewkit/theme/velmora_theme.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora {

void resetViewkitForTests() {
    ThemeCustomizer::resetForTests();
    VelmoraTheme::resetForTests();
    AppTheme::resetForTests();
    MyTextStyle::resetForTests();
}

}  // namespace velmora
