// The dashboard: its controller's log lines and menu rebuilds, the cards per layout key on large and
// small windows, the key link, the header's popups, and the menu's "hidden" entry routing the root to
// the workspace. Screens are written under build/test-output/dashboard/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/platform/finder_channel.h"
#include "core/settings/global_settings.h"
#include "model/signer/standalone/signer.h"
#include "shell/app.h"
#include "standalone/dashboard/dash_bloc.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/menu_registry.h"
#include "standalone_screens/dashboard/dash_body.h"
#include "standalone_screens/dashboard/dash_page.h"
#include "standalone_screens/dashboard/dash_top.h"
#include "support/fake_clock.h"
#include "support/qt_wait.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class QuietHost : public HostChannel {
public:
    QuietHost() : HostChannel("quiet") {}
    // Succeeds with an invalid QVariant, so the host gives the shell no value to act on.
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

class DashboardTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        FinderChannel::setForTests(&host);
        // runTask waits for the language change to finish. The tests compare English texts, so it
        // has to be in force before a page is built.
        test::runTask([]() -> QCoro::Task<> {
            auto changing = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(changing);
        }());
        // The brand's settings with the dashboard layouts open to the user.
        OrderedJson settings = test::runTask(GlobalSettings::parserJsonFromAssets());
        for (const char* permission : {"dash.custom", "dash.essential", "dash.extended"})
            settings["permissions"][permission] = "enable";
        GlobalSettings::fromJson(settings);
        AppStyle::init();
        ASSERT_TRUE(AppFonts::load());
        // Keeps only the dashboard controller's messages, without level or name, which lets tests
        // compare the whole list. The name is trimmed so that padding around it does not defeat
        // the comparison.
        listener = Logger::addRecordListener([this](const LogRecord& r) {
            if (r.loggerName.trimmed() == QLatin1String("DashBloc")) lines << r.message;
        });
    }
    void TearDown() override {
        // The listener writes to this fixture, so it has to go before the fixture is destroyed.
        Logger::removeListener(listener);
        FinderChannel::setForTests(nullptr);
        ServicesTest::TearDown();
    }
    // Grabs the whole window, not just the widget, so that popups placed in the window appear in
    // the picture.
    void shoot(QWidget* widget, const QString& name) {
        QApplication::processEvents();
        widget->window()->grab().save(test::testOutputDir("dashboard") + "/" + name + ".png");
    }
    static void click(QWidget* widget) {
        // A null widget fails the test, but the assertion returns only from this helper; the test
        // goes on with its next line.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // The types and heights of the cards shown, left to right then top to bottom.
    static QStringList cardsOf(DashPage& page) {
        // Sorts a copy by position in the window, first by top edge and then by left edge, so the
        // body's own list keeps its order. The positions mean something only after the layout has
        // run.
        QList<UploadCard*> cards = page.body()->cards();
        std::sort(cards.begin(), cards.end(), [](UploadCard* a, UploadCard* b) {
            const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList shown;
        // The type's text has the form "DashUploadCardType.sign". Taking what follows the dot and
        // adding the height gives, for a card 300 high, "sign/300".
        for (UploadCard* card : cards)
            shown << DashBloc::typeText(card->card().type).section('.', 1) + "/" +
                         QString::number(card->height());
        return shown;
    }

    QuietHost host;
    test::FakeClock clock;
    QStringList lines;
    int listener = 0;
};

TEST_F(DashboardTest, CardsFollowTheLayoutKeyOnLargeAndSmallWindows) {
    struct Case {
        QString key;
        int width;
        QStringList cards;
    };
    // The width changes the cards only for "extended", whose three shrink from 300 to 100 on the
    // small window; the two of "essential" keep 300. "calvix" shows no cards, just like "hidden".
    const Case cases[] = {
        {"essential", 1200, {"sign/300", "verify/300"}},
        {"extended", 1200, {"sign/300", "verify/300", "send/300"}},
        {"hidden", 1200, {}},
        {"calvix", 1200, {}},
        {"essential", 500, {"sign/300", "verify/300"}},
        {"extended", 500, {"sign/100", "verify/100", "send/100"}},
        {"hidden", 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + std::to_string(c.width));
        // Set before the page is built, because the page takes its first layout from the settings.
        Signer::instance().settings().dashKey = c.key;
        DashPage page;
        page.resize(c.width, 800);
        page.show();
        VTRY_COMPARE(page.body()->cards().size(), c.cards.size());
        // The count alone is not enough to wait for: where no cards are expected, 0 may already be
        // true before the page has handled its key. The link's text shows that it has.
        VTRY_VERIFY(page.top()->keyLink()->text() == c.key);
        // The small layout's header carries a top margin of 40.
        EXPECT_EQ(page.top()->height(), c.width < 576 ? 90 : 50);
        // Lets the layout settle, since the next check depends on the cards' positions and
        // heights.
        QApplication::processEvents();
        EXPECT_EQ(cardsOf(page), c.cards);
        for (UploadCard* card : page.body()->cards()) EXPECT_GT(card->width(), 0);
        shoot(&page, QStringLiteral("cards-%1-%2").arg(c.key).arg(c.width));
    }
}

TEST_F(DashboardTest, KeyLinkTogglesTheLayoutInPlaceAndRebuildsTheMenus) {
    Signer::instance().settings().dashKey = "essential";
    DashPage page;
    page.resize(1200, 800);
    page.show();
    // Opening the page logs exactly one change. Waiting for it here keeps it from being taken for
    // the result of the first click.
    VTRY_COMPARE(lines, QStringList{"ON.DASH.CHANGE: essential"});

    struct Step {
        QString key;
        int cards;
    };
    // From "essential" the first click leads to "extended"; after that the link goes back and
    // forth between "extended" and "hidden". The steps build on each other, so their order
    // matters.
    for (const Step& step : {Step{"extended", 3}, Step{"hidden", 0}, Step{"extended", 3}}) {
        click(page.top()->keyLink());
        // Setting, link text and cards are waited for one by one, as the click's effects need not
        // all be there when it returns.
        VTRY_COMPARE(Signer::instance().settings().dashKey, step.key);
        VTRY_COMPARE(page.top()->keyLink()->text(), step.key);
        VTRY_COMPARE(page.body()->cards().size(), step.cards);
        EXPECT_EQ(page.bloc()->state()->name(), "DashboardUpdateState");
        EXPECT_EQ(lines.last(), "ON.DASH.CHANGE: " + step.key);
        // The dashboard menu is rebuilt with the key now in force.
        const auto& layouts = DashMenus::instance().layouts;
        const auto selected =
            std::find_if(layouts.begin(), layouts.end(), [](const MenuStruct& m) { return m.selected; });
        // Must be fatal: the next line reads through the iterator, which is not allowed at the end
        // of the list.
        ASSERT_NE(selected, layouts.end());
        EXPECT_EQ(selected->key, step.key);
        if (step.key == "hidden") shoot(&page, "key-hidden-empty-body");
    }
}

TEST_F(DashboardTest, TapsAndDropsAreLoggedOnlyAndOpenNothing) {
    Signer::instance().settings().dashKey = "extended";
    DashPage page;
    page.resize(1200, 800);
    page.show();
    VTRY_COMPARE(page.body()->cards().size(), 3);
    // The pointer is kept to the end of the test, where finding it again in the body shows that
    // the cards were not rebuilt.
    UploadCard* sign = nullptr;
    for (UploadCard* card : page.body()->cards())
        if (card->card().type == DashUploadCardType::sign) sign = card;
    ASSERT_TRUE(sign);
    // Drops the line logged when the page opened, so that the counts below start from nothing.
    lines.clear();

    click(sign->dropArea());
    VTRY_COMPARE(lines, QStringList{"ON.UPLOAD.DOCUMENT: DashUploadCardType.sign"});
    EXPECT_EQ(page.bloc()->state()->name(), "DashboardUploadableState");

    // Two local files dropped on the card: one line naming both.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.pdf"), QUrl::fromLocalFile("/tmp/b.txt")});
    // The events are sent straight to the drop area, so no real drag is needed. Entering must be
    // accepted first: in a real drag, Qt delivers no drop to a widget that refused it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sign->dropArea(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sign->dropArea(), &drop);
    VTRY_COMPARE(lines.size(), 2);
    // The line holds the card's type, a bar and the local paths in the order they were set. The
    // text file is listed like the PDF, so the type of file is not filtered here.
    EXPECT_EQ(lines.last(), "ON.DROP.DOCUMENT: DashUploadCardType.sign|[/tmp/a.pdf, /tmp/b.txt]");
    // The cards stay as they were; the action button does nothing.
    click(sign->findChild<QWidget*>("UploadCardAction"));
    QApplication::processEvents();
    // Events were run once more before this count, to give a late line from the action button the
    // chance to show up.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(page.body()->cards().size(), 3);
    EXPECT_TRUE(page.body()->cards().contains(sign));
}

TEST_F(DashboardTest, HeaderPopupsShowTheirPanels) {
    Signer::instance().settings().dashKey = "essential";
    DashPage page;
    page.resize(1200, 800);
    page.show();
    VTRY_VERIFY(page.top()->keyLink()->text() == "essential");

    click(page.top()->notificationsButton());
    // Searched from the window because the popup is not expected among the header's own children.
    VTRY_VERIFY(page.window()->findChild<QWidget*>("DashNotificationsPanel"));
    QWidget* panel = page.window()->findChild<QWidget*>("DashNotificationsPanel");
    EXPECT_EQ(panel->width(), 250);
    QStringList texts;
    // The texts are compared whole, so the blank at the end of "Account Security " is part of what
    // must match.
    for (QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
    for (const char* text : {"Notification", "Your order is received", "Order #1232 is ready to deliver",
                             "Account Security ", "Your account password changed 1 hour ago"})
        EXPECT_TRUE(texts.contains(text)) << text;
    EXPECT_TRUE(panel->findChild<QWidget*>("DashViewAll"));
    EXPECT_TRUE(panel->findChild<QWidget*>("DashClear"));
    shoot(&page, "notifications");
    // Each popup is closed before the next button is pressed, so every press starts with no menu
    // open.
    page.top()->notificationsButton()->closeMenu();

    // The settings list is always empty.
    click(page.top()->settingsButton());
    VTRY_VERIFY(page.top()->settingsButton()->isOpen());
    EXPECT_TRUE(page.top()->settingsButton()->menu()->findChildren<QPushButton*>().isEmpty());
    page.top()->settingsButton()->closeMenu();

    click(page.top()->dashboardButton());
    VTRY_VERIFY(page.top()->dashboardButton()->isOpen());
    EXPECT_TRUE(page.window()->findChild<QWidget*>("MenuItem-extended"));
    page.top()->dashboardButton()->closeMenu();

    click(page.top()->languagesButton());
    VTRY_VERIFY(page.top()->languagesButton()->isOpen());
    // The language entries carry the same keys as those of the login menu, hence "auth.it" on the
    // dashboard.
    EXPECT_TRUE(page.window()->findChild<QWidget*>("MenuItem-auth.it"));
    shoot(&page, "languages");
    page.top()->languagesButton()->closeMenu();
}

TEST_F(DashboardTest, HiddenInTheDashboardMenuRoutesTheRootToTheWorkspace) {
    auto bloc = std::make_shared<AuthBloc>();
    App app(bloc);
    app.resize(1200, 800);
    app.show();
    // The root shows the login page once its start-up pause is over; driven before that, the login page
    // would replace the dashboard half-way through the test.
    VTRY_COMPARE(app.view()->navigator()->currentRouteName(), QString("AuthPage"));
    // A login that leaves the dashboard key "essential" opens the dashboard.
    bloc->add<DashChangeEvent>(QStringLiteral("essential"));
    VTRY_COMPARE(app.view()->navigator()->currentRouteName(), QString("DashPage"));
    // Looked up only now, because the root creates the dashboard when it routes to it.
    auto* page = app.findChild<DashPage*>();
    ASSERT_TRUE(page);
    VTRY_COMPARE(page->body()->cards().size(), 2);
    shoot(&app, "root-dashboard");

    click(page->top()->dashboardButton());
    VTRY_VERIFY(app.window()->findChild<QWidget*>("MenuItem-hidden"));
    shoot(&app, "dashboard-menu");
    // One press covers the whole path: the menu entry changes the key, the controller announces it
    // and the root, listening to the same controller, changes page.
    click(app.window()->findChild<QWidget*>("MenuItem-hidden"));
    // The workspace takes the dashboard's place, so the page pointer must not be used from here
    // on.
    VTRY_COMPARE(app.view()->navigator()->currentRouteName(), QString("OmniPage"));
    EXPECT_EQ(Signer::instance().settings().dashKey, "hidden");
}

}  // namespace
