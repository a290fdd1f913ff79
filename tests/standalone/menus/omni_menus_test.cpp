// The workspace menu models: the header menu's layout entries by the settings document's switches, the
// open documents and the current layout; the small-screen menu; the languages.
#include "core/settings/global_settings.h"
#include "standalone/menus/dash_menu.h"
#include "support/documents_test_support.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

// Checks the workspace menu singleton by changing the settings document, the open documents and
// the current layout key, then rebuilding the lists and reading them back. reset() must follow the
// changes, and resetMobile() is called for the small-screen list. The layout test ends by
// inspecting the menu its last case left, so that case also decides the entry positions used
// there. TearDown sets the layout key again because it lives in a singleton shared with later
// tests.
class OmniMenusTest : public test::DocumentsTest {
protected:
    void TearDown() override {
        SignerSettings::instance().omniKey = QStringLiteral("default");
        test::DocumentsTest::TearDown();
    }

    static void settingsDocument(const std::function<void(OrderedJson&)>& change) {
        OrderedJson json = runTask(GlobalSettings::parserJsonFromAssets());
        change(json);
        GlobalSettings::fromJson(json);
    }
    // Each layout entry: "+" enabled or "-" disabled, "*" when selected, then its key.
    static QStringList layoutEntries() {
        QStringList out;
        // Entries without an event, or with another kind of event, are skipped; the pointer form
        // of the cast gives null for them instead of throwing.
        for (const MenuStruct& m : OmniMenus::instance().layouts)
            if (m.event && dynamic_cast<const OmniChangeEvent*>(m.event.get()))
                out << QString(m.enabled ? "+" : "-") + (m.selected ? "*" : "") + m.key;
        return out;
    }
};

TEST_F(OmniMenusTest, LayoutEntriesFollowPermissionsCustomisationOpenDocumentsAndTheCurrentLayout) {
    struct Case {
        const char* what;
        const char* custom;
        const char* left;
        bool rightVisible;
        bool documentOpen;
        const char* current;
        QStringList expected;
    };
    // An open document locks the layout just as forbidden customisation does: in the last case
    // customisation is enabled, yet the current layout alone stays enabled.
    const Case cases[] = {
        {"custom",
         "enable",
         "enable",
         true,
         false,
         "dynamic",
         {"+default", "+*dynamic", "+left", "+right", "+onlyleft", "+onlyright"}},
        // "default" needs no switch of its own; a hidden entry is left out.
        {"left not permitted, right hidden",
         "enable",
         "disable",
         false,
         false,
         "default",
         {"+*default", "+dynamic", "-left", "+onlyleft", "+onlyright"}},
        {"not custom",
         "disable",
         "enable",
         true,
         false,
         "onlyleft",
         {"-default", "-dynamic", "-left", "-right", "+*onlyleft", "-onlyright"}},
        {"a document open",
         "enable",
         "enable",
         true,
         true,
         "right",
         {"-default", "-dynamic", "-left", "+*right", "-onlyleft", "-onlyright"}},
    };
    for (const Case& c : cases) {
        settingsDocument([&](OrderedJson& json) {
            json["permissions"]["omni.custom"] = c.custom;
            json["permissions"]["omni.left"] = c.left;
            // Disabled in all four cases, yet default is enabled in the first two, which shows
            // that this switch has no effect on it.
            json["permissions"]["omni.default"] = "disable";
            // Position 3 is the right layout; the index follows the order of omnimenu in the
            // brand's document.
            json["dash"]["omnimenu"][3]["visible"] = c.rightVisible;
        });
        // The document stays open for the cases that follow, so a case that needs an empty stack
        // has to come before this one.
        if (c.documentOpen && stack().isEmpty()) add(QStringLiteral("a.pdf"), pdf());
        SignerSettings::instance().omniKey = QString::fromLatin1(c.current);
        OmniMenus::instance().reset();
        EXPECT_EQ(layoutEntries(), c.expected) << c.what;
    }

    // Right is visible in the last case, which puts onlyright at index 11; with right hidden it
    // would stand at 10.
    QStringList keys;
    for (const MenuStruct& m : OmniMenus::instance().layouts) keys << m.key;
    EXPECT_EQ(keys, (QStringList{"", "preferences", "settings", "support", "", "", "default", "dynamic",
                                 "left", "right", "onlyleft", "onlyright", "", "logout"}));
    const MenuStruct& settings = OmniMenus::instance().layouts[2];
    EXPECT_TRUE(dynamic_cast<const OnOmniSettingsEvent*>(settings.event.get()));
    // The layout the settings document marks active is drawn in the selection colour.
    EXPECT_EQ(OmniMenus::instance().layouts[11].foreground, std::optional<QRgb>(0xFF235789));
    EXPECT_EQ(OmniMenus::instance().layouts[11].tooltipKey,
              QStringLiteral("menu.dash.layout.onlyright.tooltip"));
}

TEST_F(OmniMenusTest, SmallScreenMenuAndLanguages) {
    // The language has to be in the settings before reset(), which marks the matching entry.
    settingsDocument([](OrderedJson& json) { json["lang"] = "en"; });
    OmniMenus& menus = OmniMenus::instance();
    menus.reset();
    ASSERT_EQ(menus.languages.size(), 2);
    EXPECT_EQ(menus.languages[0].key, QStringLiteral("omni.en"));
    EXPECT_EQ(menus.languages[0].foreground, std::optional<QRgb>(0xFF235789));
    EXPECT_EQ(menus.languages[1].foreground, std::nullopt);
    EXPECT_EQ(dynamic_cast<const OnChangeLanguages&>(*menus.languages[1].event).language,
              LanguageTypes::italiano);

    // The small-screen list offers no layouts or preferences, and carries the languages among its
    // own entries, at 6 and 7.
    menus.resetMobile();
    QStringList keys;
    for (const MenuStruct& m : menus.layoutsMobile) keys << m.key;
    EXPECT_EQ(keys,
              (QStringList{"", "settings", "support", "user", "", "", "omni.en", "omni.it", "", "logout"}));
    EXPECT_TRUE(dynamic_cast<const OnUserDetailsEvent*>(menus.layoutsMobile[3].event.get()));
    // Logout has the red as its background here, while the dashboard menu uses it for the text.
    EXPECT_EQ(menus.layoutsMobile.back().backgroundColor(), 0xFFDC3545U);
}

}  // namespace
