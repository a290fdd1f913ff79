// The theme mode from the stored preference, and what it selects: the kit theme and the content and
// bar themes.
#include <gtest/gtest.h>

#include "support/service_reset.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/theme/app_theme.h"
#include "viewkit/theme/theme_customizer.h"
#include "viewkit/theme/velmora_theme.h"

using namespace velmora;

namespace {

// Follows the theme mode from a stored JSON preference to the themes it selects. ThemeCustomizer
// parses the text and keeps the mode in a shared instance, from which the kit theme and the
// content and footer bar themes are then chosen. Because the kit theme is kept once it has been
// created, order matters: reset, restore the preference, then initialise the style and read the
// themes.
class ThemeTest : public test::ServicesTest {
protected:
    // The themes back to their first state, for a table of cases within one test.
    static void reset() {
        ThemeCustomizer::resetForTests();
        AppTheme::resetForTests();
        VelmoraTheme::resetForTests();
    }
};

}  // namespace

TEST_F(ThemeTest, ModeFromTheStoredPreference) {
    // Just the exact strings "dark" and "system" under the key "theme" leave light mode; case and
    // spaces count, so "Dark" and " dark" fall back to light. In the last row the closing
    // parenthesis belongs to the raw string delimiter, so the JSON lacks its closing brace.
    const QList<QPair<std::optional<QString>, ThemeMode>> cases{
        {std::nullopt, ThemeMode::light},
        {"", ThemeMode::light},
        {"   ", ThemeMode::light},
        {R"({"theme": "dark"})", ThemeMode::dark},
        {R"({"theme": "system"})", ThemeMode::system},
        {R"({"theme": "light"})", ThemeMode::light},
        {R"({"theme": "Dark"})", ThemeMode::light},
        {R"({"theme": " dark"})", ThemeMode::light},
        {R"({"theme": null})", ThemeMode::light},
        {R"({"theme": "NULL"})", ThemeMode::light},
        {R"({"mode": "dark"})", ThemeMode::light},
        {R"(["dark"])", ThemeMode::light},
        {R"({"theme": "dark")", ThemeMode::light},  // invalid JSON
    };
    for (const auto& [text, mode] : cases) {
        // A previous dark mode never leaks into the next restore.
        ThemeCustomizer::fromJSON(QString(R"({"theme": "dark"})"));
        EXPECT_EQ(ThemeCustomizer::fromJSON(text).theme, mode) << text.value_or("<none>").toStdString();
        // The shared instance must change along with the returned value, as later theme lookups
        // depend on it.
        EXPECT_EQ(ThemeCustomizer::instance().theme, mode);
    }
    EXPECT_EQ(ThemeCustomizer::instance().toString(), "ThemeCustomizer{theme: ThemeMode.light}");
}

TEST_F(ThemeTest, ModeSelectsKitAndContentThemes) {
    struct Case {
        std::optional<QString> stored;
        bool darkKit;
        bool darkContent;
    };
    // The system mode splits the two sides: the kit theme turns dark while the content and footer
    // bar themes stay light.
    const Case cases[] = {{std::nullopt, false, false},
                          {R"({"theme": "dark"})", true, true},
                          {R"({"theme": "system"})", true, false}};
    for (const Case& c : cases) {
        // Without this, the kit theme created for the first row would be kept and the dark row
        // would still see a light one.
        reset();
        ThemeCustomizer::fromJSON(c.stored);
        AppStyle::init();
        EXPECT_EQ(AppTheme::theme().dark, c.darkKit);
        EXPECT_EQ(AppTheme::theme().cardColor, c.darkKit ? 0xFF1B1B1Cu : 0xFFFFFFFFu);
        EXPECT_EQ(AppTheme::theme().dividerColor, c.darkKit ? 0xFF393A41u : 0xFFDDDDDDu);
        EXPECT_EQ(VelmoraTheme::theme().contentTheme.dark, c.darkContent);
        EXPECT_EQ(VelmoraTheme::theme().footerBarTheme.dark, c.darkContent);
        // The success colour is the same in light and dark content themes.
        EXPECT_EQ(VelmoraTheme::theme().contentTheme.success, 0xFF198754u);
    }
}

TEST_F(ThemeTest, KitThemeIsFixedAtFirstUse) {
    // Before any restore the first instance is light.
    EXPECT_FALSE(AppTheme::getThemeFromThemeMode().dark);
    // This first call creates the instance that later calls return. Restoring dark mode afterwards
    // changes the stored mode but not this theme; a reset is needed before a new one is chosen.
    EXPECT_FALSE(AppTheme::theme().dark);
    ThemeCustomizer::fromJSON(QString(R"({"theme": "dark"})"));
    EXPECT_FALSE(AppTheme::theme().dark);  // kept
    EXPECT_EQ(AppTheme::primaryColor, 0xFF006784u);
    EXPECT_EQ(AppStyle::buttonRadius.small, 2);
    EXPECT_EQ(AppStyle::buttonRadius.medium, 4);
}
