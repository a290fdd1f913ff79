// The menu panel offscreen: titles, dividers and items by index, a disabled entry's ".dis" tooltip, and
// each chosen entry's event handed to the controller its key names (clicked with the mouse).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/settings/global_settings.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Builds a menu panel inside nested controller providers and checks it by the names of the widgets
// it makes and by how far each controller's state sequence moves. place() builds the tree and lays
// the panel in it, button() finds an entry by its object name, and the tests hover or click what
// they find. The providers share auth and omni with the fixture, so a test that builds several
// panels drops root first, then closes and releases omni. SetUp has the fonts, the style and the
// English texts ready before a panel exists.
class MenuPanelTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(AppFonts::load());
        AppStyle::init();
        // Installed before any tooltip exists, so that its wait runs on clock.advance() and the
        // tests never sleep for it.
        clock.install();
        test::runTask([]() -> QCoro::Task<> {
            // The change is a coroutine: runTask drives it to its end, so the texts are English
            // before the first panel is built. The lambda captures nothing, so the coroutine does
            // not depend on the lambda object's life.
            auto changing = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(changing);
        }());
        auth = std::make_shared<AuthBloc>();
    }
    void TearDown() override {
        // Null when no workspace panel was placed, or when the test has already released its
        // controller.
        if (omni) omni->close();
        ServicesTest::TearDown();
    }

    // A window with the login controller above and, for the workspace, its controller too; the panel in it.
    QWidget* place(const QList<MenuStruct>& entries, bool workspace) {
        auto* host = new QWidget;
        host->setStyleSheet(QStringLiteral("background: white"));
        new QVBoxLayout(host);
        QWidget* inner = host;
        if (workspace) {
            omni = OmniBloc::create();
            inner = new BlocProviderBase(omni, nullptr, host);
        }
        // The login provider goes outermost, round the workspace provider if there is one. Both
        // stand before the panel is built, because what a panel shows differs with the controllers
        // above it.
        root = std::make_unique<BlocProviderBase>(auth, nullptr, inner);
        root->resize(260, 520);
        QWidget* panel = dashMenu(
            host, entries, [this] { ++chosen; }, 220);
        host->layout()->addWidget(panel);
        root->show();
        // Lets the layout give the entries their real geometry; the tests aim the mouse at the
        // centres of their rectangles.
        QApplication::processEvents();
        return panel;
    }
    // The type is left at its default, which has to be an item: button() finds these entries by
    // their "MenuItem-" name.
    static MenuStruct item(const char* key, std::shared_ptr<const DashEvent> event, bool enabled = true) {
        MenuStruct m;
        m.key = QString::fromLatin1(key);
        m.label = m.key;
        m.background = 0xFF1E8B3C;
        m.event = std::move(event);
        m.enabled = enabled;
        return m;
    }
    // The key "logout" finds "MenuItem-logout"; null when the panel has no such button.
    QPushButton* button(QWidget* panel, const QString& key) {
        return panel->findChild<QPushButton*>(QStringLiteral("MenuItem-") + key);
    }

    // Members are destroyed in reverse order: root with its widgets goes first, then the
    // controllers, and the clock last.
    test::FakeClock clock;
    std::shared_ptr<AuthBloc> auth;
    std::shared_ptr<OmniBloc> omni;
    std::unique_ptr<BlocProviderBase> root;
    int chosen = 0;
};

TEST_F(MenuPanelTest, DrawsEachKindAndShowsADisabledEntrysDisTooltip) {
    GlobalSettings::fromJson(test::runTask(GlobalSettings::parserJsonFromAssets()));
    OmniMenus::instance().reset();
    QList<MenuStruct> entries = OmniMenus::instance().layouts;
    // "left" is disabled (a document open), "default" the current layout.
    for (MenuStruct& m : entries) {
        if (m.key == QLatin1String("left")) m.enabled = false;
        m.selected = m.key == QLatin1String("default");
    }
    QWidget* panel = place(entries, true);
    const QLayout* column = panel->layout();
    // Must hold before the loop, which reads the layout at every index of entries.
    ASSERT_EQ(column->count(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QString name = column->itemAt(i)->widget()->objectName();
        switch (entries[i].type) {
            case MenuStructType::title:
                EXPECT_EQ(name, QStringLiteral("MenuTitle")) << i;
                break;
            case MenuStructType::divider:
                EXPECT_EQ(name, QStringLiteral("MenuDivider")) << i;
                break;
            case MenuStructType::item:
                EXPECT_EQ(name, QStringLiteral("MenuItem-") + entries[i].key) << i;
                break;
        }
    }
    // The tooltip sits on the text inside the entry and not on the button, so both the lookup and
    // the hover below use the text widget.
    QWidget* leftText =
        button(panel, QStringLiteral("left"))->findChild<QWidget*>(QStringLiteral("MenuItemText"));
    ASSERT_TRUE(CustomTooltip::of(leftText));
    EXPECT_EQ(CustomTooltip::of(leftText)->message(),
              LocaleService::translate(QStringLiteral("menu.dash.layout.left.tooltip.dis")));
    QWidget* defaultText =
        button(panel, QStringLiteral("default"))->findChild<QWidget*>(QStringLiteral("MenuItemText"));
    ASSERT_TRUE(CustomTooltip::of(defaultText));
    EXPECT_EQ(CustomTooltip::of(defaultText)->message(),
              LocaleService::translate(QStringLiteral("menu.dash.layout.default.tooltip")));

    // Hovered: the tooltip box drawn beside the panel.
    QTest::mouseMove(leftText, leftText->rect().center());
    clock.advance(CustomTooltip::kWaitMs);
    QApplication::processEvents();
    ASSERT_TRUE(CustomTooltip::of(leftText)->isShown());
    QImage image = root->grab().toImage();
    const QString folder = test::testOutputDir(QStringLiteral("workspace_menu_panel"));
    image.save(folder + QStringLiteral("/omni-menu.png"));
    CustomTooltip::of(leftText)->bubble()->grab().save(folder + QStringLiteral("/left-dis-tooltip.png"));
}

TEST_F(MenuPanelTest, ChosenEntriesGoToTheControllerTheirKeyNames) {
    struct Case {
        const char* what;
        bool workspace;
        MenuStruct entry;
        // Whether the entry must look enabled, and by how much each controller's state sequence
        // must rise; 0 means that the click must not reach it.
        bool shownEnabled;
        quint64 toAuth, toOmni;
    };
    const Case cases[] = {
        {"logout on the workspace", true, item("logout", std::make_shared<OnLogoutEvent>()), true, 1, 0},
        {"settings on the workspace", true, item("settings", std::make_shared<OnOmniSettingsEvent>()), true,
         0, 1},
        {"a disabled entry", true, item("settings", std::make_shared<OnOmniSettingsEvent>(), false), false, 0,
         0},
        {"an entry without event", true, item("nothing", nullptr), true, 0, 0},
        // The dashboard has no workspace controller: a layout key goes to the login controller, the
        // presets entry to nobody and is shown disabled.
        {"a layout on the dashboard", false,
         item("essential", std::make_shared<DashChangeEvent>(QStringLiteral("essential"))), true, 1, 0},
        {"presets on the dashboard", false,
         item("preferences", std::make_shared<OnPreferencesLoadingEvent>()), false, 0, 0},
    };
    for (const Case& c : cases) {
        chosen = 0;
        QWidget* panel = place({c.entry}, c.workspace);
        QPushButton* entry = button(panel, c.entry.key);
        ASSERT_TRUE(entry) << c.what;
        // The disabled look is a property of the button. A button disabled in Qt's own sense would
        // take no click, and the case expects even a disabled entry to count one in chosen.
        EXPECT_EQ(entry->property("menuEnabled").toBool(), c.shownEnabled) << c.what;
        // Differences are compared, because auth lives through all cases and its sequence keeps
        // growing.
        const quint64 authBefore = auth->stateSequence();
        // Without a workspace controller both readings are 0, so the difference matches toOmni 0.
        const quint64 omniBefore = omni ? omni->stateSequence() : 0;
        QTest::mouseClick(entry, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(chosen, 1) << c.what;  // the popup closes in every case
        EXPECT_EQ(auth->stateSequence() - authBefore, c.toAuth) << c.what;
        EXPECT_EQ((omni ? omni->stateSequence() : 0) - omniBefore, c.toOmni) << c.what;
        // The widgets go before the controller they were built under is closed. Resetting omni
        // matters too: the next dashboard case has to start without one.
        root.reset();
        if (omni) omni->close();
        omni.reset();
    }
}

}  // namespace
