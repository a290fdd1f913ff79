// The dashboard and workspace toolbar menu models over the states that decide them: the stack, the
// selected document, the fields, the to-save flag, the edition, the settings document's switches.
#include <QDir>

#include "core/settings/global_settings.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/top_menu.h"
#include "support/documents_test_support.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

// Drives the menu singletons through the global state they read and compares the outcome as short
// strings such as "+save" or "-undo". The lists are built by reset(), so a test arranges
// documents, fields, flags or settings first, then calls reset(), then reads the lists; the end of
// the toolbar test leaves reset() out to show that storing documents rebuilds them too. The last
// test needs no such state and checks the colour rules on plain MenuStruct values. The singletons
// and the environment outlive a test, which is why TearDown clears the assets variable and sets
// the dashboard key again.
class MenusTest : public test::DocumentsTest {
protected:
    void TearDown() override {
        // The variable and dashKey belong to the process, not to the fixture, so a value left here
        // would reach the next test. The temporary assets folder is a local of the test body and
        // is already deleted when this runs.
        qunsetenv("VELMORA_ASSETS_DIR");
        SignerSettings::instance().dashKey = QStringLiteral("hidden");
        test::DocumentsTest::TearDown();
    }

    // Enablement of each entry of a list, "+" enabled and "-" disabled, by tooltip key.
    static QStringList shown(const QList<TopMenus::Entry>& entries) {
        QStringList out;
        // section() counts from zero, so this takes the fourth dotted part:
        // "menu.dash.layout.onlyright.tooltip" would give "onlyright". A key with fewer parts
        // gives an empty string, leaving a bare sign.
        for (const auto& e : entries) out << (e->enabled ? "+" : "-") + e->tooltipKey.section('.', 3, 3);
        return out;
    }

    // The brand's default settings document with some changes.
    static void settingsDocument(const std::function<void(OrderedJson&)>& change) {
        // Parsed again on each call, so the changes of one case do not pile up on those of the
        // case before.
        OrderedJson json = runTask(GlobalSettings::parserJsonFromAssets());
        change(json);
        GlobalSettings::fromJson(json);
    }
};

TEST_F(MenusTest, ToolbarFollowsTheStackTheSelectionTheFieldsAndTheToSaveFlag) {
    TopMenus& menus = TopMenus::instance();
    menus.reset();
    EXPECT_EQ(shown(menus.lefts), QStringList{"+upload"});
    EXPECT_TRUE(menus.centers.isEmpty());
    EXPECT_TRUE(menus.rights.isEmpty());
    EXPECT_TRUE(menus.mobileMenuTopright.isEmpty());

    const auto pdfDocument = add(QStringLiteral("a.pdf"), pdf());
    const auto envelope = add(QStringLiteral("a.pdf.p7m"), "envelope");
    showAll();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QStringList lefts, centers, rights;
    };
    // The cases build on one another and must stay in this order: the third adds its request to
    // the envelope the second selected, and the fourth still has that request, which keeps
    // addcades disabled and complete enabled.
    const Case cases[] = {
        {"a PDF selected",
         [&] { stack().selectByKey(pdfDocument->key); },
         {"+upload", "+addpades", "+addcades"},
         {"+docplus", "+docminus"},
         {"+gotofolder", "-undo", "-save", "-complete"}},
        {"an envelope selected",
         [&] { stack().selectByKey(envelope->key); },
         {"+upload", "-addpades", "+addcades"},
         {"-docplus", "-docminus"},
         {"+gotofolder", "-undo", "-save", "-complete"}},
        {"its CAdES request added",
         [&] { fields().addSignCadesHandle(); },
         {"+upload", "-addpades", "-addcades"},
         {"-docplus", "-docminus"},
         {"+gotofolder", "-undo", "-save", "+complete"}},
        {"signed and not saved",
         [&] {
             // Sets by hand what a signing run would leave behind: the document's own flags, the
             // unsigned bytes that undo returns to, and the store's pending flag.
             envelope->signed_ = envelope->toSave = true;
             envelope->unsignedBytes = envelope->bytes;
             shared::StoreService::instance().pendingSave = true;
         },
         {"+upload", "-addpades", "-addcades"},
         {"-docplus", "-docminus"},
         {"-gotofolder", "+undo", "+save", "+complete"}},
    };
    for (const Case& c : cases) {
        c.arrange();
        menus.reset();
        EXPECT_EQ(shown(menus.lefts), c.lefts) << c.what;
        EXPECT_EQ(shown(menus.centers), c.centers) << c.what;
        EXPECT_EQ(shown(menus.rights), c.rights) << c.what;
        EXPECT_EQ(menus.mobileMenuTopleft, menus.lefts) << c.what;
        // The small screen's right side holds just the last right-hand entry, which is complete in
        // these four cases.
        EXPECT_EQ(menus.mobileMenuTopright, QList<TopMenus::Entry>{menus.rights.back()}) << c.what;
    }
    // The envelope is still the selected document, so the event carries its key even though the
    // entry is disabled now. A cast to a reference throws on another event type, which fails the
    // test.
    const auto& goTo = dynamic_cast<const OnGotoFolderEvent&>(*menus.rights.front()->event);
    EXPECT_EQ(goTo.docKey, envelope->key);
    EXPECT_EQ(menus.rights.back()->type, TopStructType::button);
    EXPECT_EQ(menus.rights.back()->event, nullptr);
    // After the last case both addpades and gotofolder are disabled, yet their icons keep these
    // colours instead of a disabled grey.
    EXPECT_EQ(menus.lefts[1]->iconColor(), 0xFF1E8B3CU);
    EXPECT_EQ(menus.rights.front()->iconColor(), 0xFF235789U);

    // The Rondel edition has no undo entry.
    QTemporaryDir assets;
    QDir(assets.path()).mkpath(QStringLiteral("l10n"));
    // The spaces around the name are part of the check: the edition must be recognised from "
    // Rondel " as well.
    test::writeFile(assets.filePath(QStringLiteral("l10n/lang_en.json")),
                    R"({"label.brand.name": " Rondel "})");
    // Must be set before the language change below, which loads the brand name from this folder.
    qputenv("VELMORA_ASSETS_DIR", assets.path().toUtf8());
    ASSERT_TRUE(runTask(LocaleService::instance().change(LanguageTypes::english)));
    menus.reset();
    EXPECT_EQ(shown(menus.rights), (QStringList{"-gotofolder", "+save", "+complete"}));

    // Saving rebuilds the toolbar: save and undo off, go to folder on.
    dialogs.answer(std::nullopt);
    // With the flags cleared beforehand nothing is left to save, so the store call serves here as
    // the trigger for the rebuild.
    for (const auto& d : stack().getDocuments()) d->toSave = false;
    shared::StoreService::instance().pendingSave = false;
    runTask(shared::StoreService::instance().localStoreDocuments(stack().getDocuments(), QString(), nullptr));
    // No reset() comes before this check: gotofolder turning from "-" to "+" is the work of the
    // store call. Undo stays absent because the brand is still Rondel.
    EXPECT_EQ(shown(menus.rights), (QStringList{"+gotofolder", "-save", "+complete"}));
}

TEST_F(MenusTest, DashboardMenuFollowsTheSettingsDocumentAndTheCurrentLayout) {
    DashMenus& menus = DashMenus::instance();
    // Keeps the entries that switch the layout, recognised by their event, and so drops titles,
    // settings, support and logout. "+*essential" reads as enabled, selected, key essential.
    const auto layoutEntries = [&] {
        QStringList out;
        for (const MenuStruct& m : menus.layouts)
            if (m.type == MenuStructType::item && m.event &&
                dynamic_cast<const DashChangeEvent*>(m.event.get()))
                out << QString(m.enabled ? "+" : "-") + (m.selected ? "*" : "") + m.key;
        return out;
    };
    struct Case {
        const char* what;
        const char* custom;
        const char* essential;
        bool calvixVisible;
        const char* current;
        QStringList expected;
    };
    // The current layout is enabled in each case, whatever the switches say: extended is off in
    // the second case although customisation is allowed, and on in the third, where it is the
    // current one.
    const Case cases[] = {
        // Customisation not allowed: only the current layout is there to choose, enabled and selected.
        {"not custom", "disable", "enable", false, "essential", {"-hidden", "+*essential", "-extended"}},
        {"custom", "enable", "enable", true, "hidden", {"+*hidden", "+essential", "-extended", "-calvix"}},
        {"custom, essential off",
         "enable",
         "disable",
         false,
         "extended",
         {"+hidden", "-essential", "+*extended"}},
    };
    for (const Case& c : cases) {
        settingsDocument([&](OrderedJson& json) {
            json["permissions"]["dash.custom"] = c.custom;
            json["permissions"]["dash.essential"] = c.essential;
            // Addresses the calvix entry by position, so reordering the brand's dashmenu would
            // make this hide or show another layout. Hidden entries are missing from the expected
            // list, not marked "-".
            json["dash"]["dashmenu"][3]["visible"] = c.calvixVisible;
        });
        SignerSettings::instance().dashKey = QString::fromLatin1(c.current);
        menus.reset();
        EXPECT_EQ(layoutEntries(), c.expected) << c.what;
    }
    // Reads the menu as the last case left it. Calvix is hidden there, which gives ten entries and
    // puts support at index 7, used below.
    QStringList keys;
    for (const MenuStruct& m : menus.layouts) keys << m.key;
    EXPECT_EQ(keys, (QStringList{"", "hidden", "essential", "extended", "", "", "settings", "support", "",
                                 "logout"}));
    EXPECT_EQ(menus.layouts.front().label, QStringLiteral("DASHBOARD"));
    EXPECT_TRUE(menus.settings.isEmpty());
    // A reference into the list, to be used before anything rebuilds the menu.
    const MenuStruct& logout = menus.layouts.back();
    EXPECT_TRUE(dynamic_cast<const OnLogoutEvent*>(logout.event.get()));
    EXPECT_EQ(logout.color(), 0xFFDC3545U);
    EXPECT_EQ(menus.layouts[7].labelKey, QStringLiteral("menu.dash.support.label"));

    // The language of the settings document is marked.
    ASSERT_EQ(menus.languages.size(), 2);
    EXPECT_EQ(menus.languages[0].key, QStringLiteral("auth.it"));
    EXPECT_EQ(menus.languages[0].foreground, std::optional<QRgb>(0xFF235789));
    EXPECT_EQ(menus.languages[1].foreground, std::nullopt);
    EXPECT_EQ(dynamic_cast<const OnChangeLanguages&>(*menus.languages[1].event).language,
              LanguageTypes::english);
}

TEST_F(MenusTest, EntryColoursFollowSelectionAndEnablement) {
    struct Case {
        bool selected, enabled;
        std::optional<QRgb> foreground, background, splash;
        QRgb color, icon, back, splashColour;
    };
    // Being selected wins over being disabled for icon, background and splash, while the text
    // turns grey whenever the entry is disabled; the last row shows both at once. An enabled,
    // unselected entry uses its own colours, and without them falls back to the first row's, where
    // alpha 00 makes the background transparent.
    const Case cases[] = {
        {false, true, std::nullopt, std::nullopt, std::nullopt, 0xFF6E6F71, 0xFF6E6F71, 0x00000000,
         0xFF235789},
        {false, true, 0xFF112233, 0xFF445566, 0xFF778899, 0xFF112233, 0xFF112233, 0xFF445566, 0xFF778899},
        {false, false, 0xFF112233, 0xFF445566, 0xFF778899, 0xFFC9CBCE, 0xFFC9CBCE, 0xFFC9CBCE, 0xFFC9CBCE},
        {true, true, 0xFF112233, 0xFF445566, 0xFF778899, 0xFF112233, 0xFF235789, 0xFF235789, 0xFF235789},
        {true, false, std::nullopt, std::nullopt, std::nullopt, 0xFFC9CBCE, 0xFF235789, 0xFF235789,
         0xFF235789},
    };
    for (const Case& c : cases) {
        MenuStruct m;
        m.selected = c.selected;
        m.enabled = c.enabled;
        m.foreground = c.foreground;
        m.background = c.background;
        m.splash = c.splash;
        EXPECT_EQ(m.color(), c.color);
        EXPECT_EQ(m.iconColor(), c.icon);
        EXPECT_EQ(m.backgroundColor(), c.back);
        EXPECT_EQ(m.splashColor(), c.splashColour);
    }
}

}  // namespace
