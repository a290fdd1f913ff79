// The shared radii and the style set-up that fixes the kit's look at start-up.
#pragma once

namespace velmora {

struct MaterialRadius {
    double small;
    double medium;
};

class AppStyle {
public:
    static constexpr MaterialRadius buttonRadius{2, 4};
    static constexpr MaterialRadius cardRadius{4, 4};
    static constexpr MaterialRadius containerRadius{4, 4};

    // `initMyStyle`, then `VelmoraTheme::setTheme`.
    static void init();
    // Fonts loaded; text tables reset and switched to Poppins; the kit theme fixed; kit radii 4, 4, 4;
    // flex gutter 24.
    static void initMyStyle();
};

}  // namespace velmora
