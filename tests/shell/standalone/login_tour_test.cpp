// The login page's guided tour over the standalone root, under the fake clock: the automatic start once
// per run, the tour button, walking the three steps with the card, the dimmed page and the arrow, the
// pulsing marker, the tutorial toggle, links, the card's size by its text. Each step is written under
// build/test-output/login_tour/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "core/app/logout_service.h"
#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/platform/browser_opener.h"
#include "core/platform/finder_channel.h"
#include "core/storage/key_value_store.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "standalone_screens/login/auth_page.h"
#include "standalone_screens/login/login_hooks.h"
#include "support/fake_clock.h"
#include "support/qt_wait.h"
#include "support/service_reset.h"
#include "support/standalone_fakes.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/tour/guided_tour.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/tour/omni_tour.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class LoginTourTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        FinderChannel::setForTests(&host);
        BrowserOpener::setForTests(&browser);
        shared::StoreService::instance().init();
        shared::StoreService::instance().initStorage();
        PlatformInformation::init();
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        ASSERT_TRUE(AppFonts::load());
        AppStyle::init();
        installLoginMenu();
        installLoginTour();
        clock.install();
    }
    void TearDown() override {
        app.reset();
        LoginHooks::startTour = nullptr;
        LoginHooks::firstFrame = nullptr;
        FinderChannel::setForTests(nullptr);
        BrowserOpener::setForTests(nullptr);
        ServicesTest::TearDown();
    }

    // A standalone root on its login page (the controller's first state comes 500 ms after the start).
    void showRoot() {
        app = std::make_unique<App>(bloc);
        app->resize(1200, 800);
        app->show();
        clock.advance(500);
        VTRY_COMPARE(app->view()->navigator()->currentRouteName(), QString("AuthPage"));
        VTRY_VERIFY(form() && form()->isVisible());
    }
    AuthForm* form() const { return app->findChild<AuthForm*>(); }
    GuidedTour* tour() const { return AuthOnboarding::onboardingKey; }
    void shoot(const QString& name) {
        QApplication::processEvents();
        app->grab().save(test::testOutputDir("login_tour") + "/" + name + ".png");
    }
    void press(QWidget* widget, QPoint at = {}) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        QApplication::processEvents();
    }
    QWidget* cardControl(const QString& role) const {
        return tour() && tour()->card() ? tour()->card()->findChild<QWidget*>("GuidedTour:" + role) : nullptr;
    }
    // The step shown after the step transition.
    void expectStep(int step) {
        clock.advance(500);
        VTRY_COMPARE(tour()->step(), step);
    }

    test::FakeClock clock;
    test::QuietHost host;
    test::RecordingBrowser browser;
    test::TempHome home;
    std::shared_ptr<AuthBloc> bloc = std::make_shared<AuthBloc>();
    std::unique_ptr<App> app;
};

}  // namespace

TEST_F(LoginTourTest, StartsByItselfOncePerRunAndWalksItsThreeSteps) {
    Signer::instance().hideTutorial = "0";
    Signer::instance().autoTutorial = true;
    showRoot();
    EXPECT_TRUE(loginTourStarted);
    EXPECT_FALSE(loginTourShowing);
    clock.advance(349);
    EXPECT_FALSE(tour() && tour()->isShowing());
    clock.advance(1);
    VTRY_VERIFY(tour() && tour()->isShowing());
    EXPECT_TRUE(loginTourShowing);
    ASSERT_EQ(tour()->step(), 0);
    // The highlight surrounds the user id field; the card lies beside it, 600 wide.
    const QRect field(tour()->mapFromGlobal(form()->useridField()->mapToGlobal(QPoint())),
                      form()->useridField()->size());
    EXPECT_TRUE(tour()->highlight().contains(field));
    EXPECT_EQ(tour()->card()->size(), QSize(600, 200));
    shoot("step-1-userid");
    // The white marker pulses: a ring leaves the highlight, spreads and fades, every 1200 ms.
    const QRect area = tour()->highlight();
    const QPoint probe(area.left() - GuidedTour::kPulseSpread / 2, area.center().y());
    const auto brightness = [&] { return qGray(tour()->grab().toImage().pixel(probe)); };
    EXPECT_EQ(tour()->pulsePhase(), 0);
    const int still = brightness();
    clock.advance(600);
    EXPECT_NEAR(tour()->pulsePhase(), 0.5, 1e-9);
    EXPECT_GT(brightness(), still + 15);
    shoot("step-1-pulse");

    // A press on the dimmed page goes on; so does the arrow, once per press.
    press(tour(), QPoint(5, 5));
    expectStep(1);
    EXPECT_TRUE(tour()->highlight().contains(
        QRect(tour()->mapFromGlobal(form()->passwordField()->mapToGlobal(QPoint())),
              form()->passwordField()->size())));
    shoot("step-2-password");
    press(cardControl("next"));
    expectStep(2);
    shoot("step-3-settings");
    // A press on the card's text after the last step ends the tour.
    press(tour()->card()->findChild<QWidget*>("GuidedTourText"));
    VTRY_VERIFY(!tour()->isShowing());
    EXPECT_FALSE(loginTourShowing);
    EXPECT_TRUE(tour()->isHidden());

    // After a logout in the same run (a new login page) it does not start by itself again.
    app.reset();
    showRoot();
    clock.advance(1000);
    QApplication::processEvents();
    EXPECT_FALSE(tour() && tour()->isShowing());
}

TEST_F(LoginTourTest, SwitchedOffItStartsOnlyFromItsButton) {
    Signer::instance().hideTutorial = "1";
    Signer::instance().autoTutorial = false;
    showRoot();
    clock.advance(1000);
    QApplication::processEvents();
    EXPECT_FALSE(tour() && tour()->isShowing());
    EXPECT_FALSE(loginTourStarted);

    QWidget* button = app->findChild<QWidget*>("LoginTourButton");
    ASSERT_TRUE(button && button->isEnabled());
    press(button);
    VTRY_VERIFY(tour() && tour()->isShowing());
    EXPECT_EQ(tour()->step(), 0);
    EXPECT_TRUE(loginTourShowing);

    // The toggle turns the tours on: stored at once, shown on the card, and the step stays.
    auto* label = tour()->card()->findChild<QLabel*>("GuidedTourToggleLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), LocaleService::translate("onboard.login.checkoff"));
    QTest::mousePress(cardControl("toggle"), Qt::LeftButton);
    VTRY_COMPARE(shared::StoreService::instance().keyValueStore()->getString("hide.tutorial"),
                 std::optional<QString>("0"));
    EXPECT_EQ(Signer::instance().hideTutorial, "0");
    VTRY_COMPARE(tour()->card()->findChild<QLabel*>("GuidedTourToggleLabel")->text(),
                 LocaleService::translate("onboard.login.checkon"));
    EXPECT_EQ(tour()->step(), 0);
    shoot("toggle-on");

    // The close icon ends the tour at any step.
    press(cardControl("close"));
    VTRY_VERIFY(!tour()->isShowing());
    EXPECT_FALSE(loginTourShowing);
}

TEST_F(LoginTourTest, CardSizeByTextAndLinksOpenWithoutGoingOn) {
    const QString longText(131, QChar('a'));
    const struct {
        QString text;
        int height;
        double size;
    } cases[] = {
        {QString(130, QChar('a')), 200, 25},
        {longText, 200, 22},
        {"a||b||c||d", 250, 20},
        {"a||b||c" + QString(200, QChar('x')), 200, 22},
    };
    for (const auto& c : cases) {
        const auto layout = AuthOnboarding::cardLayout(c.text);
        EXPECT_EQ(layout.height, c.height) << c.text.size();
        EXPECT_EQ(layout.textSize, c.size) << c.text.size();
    }

    // A card whose text holds a link and a brand icon: the link opens and the step stays.
    LocaleService::setTextsForTests(
        {{"onboard.login.userid",
          "Your id is in||https://help.example.test/id||ico:iconSupport||your letter."}});
    Signer::instance().autoTutorial = false;
    showRoot();
    press(app->findChild<QWidget*>("LoginTourButton"));
    VTRY_VERIFY(tour() && tour()->step() == 0);
    EXPECT_EQ(tour()->card()->size(), QSize(600, 250));
    shoot("card-with-link");
    auto* text = qobject_cast<QTextBrowser*>(tour()->card()->findChild<QWidget*>("GuidedTourText"));
    ASSERT_TRUE(text);
    // Find the link's place in the text.
    QPoint link;
    for (int y = 0; y < text->viewport()->height() && link.isNull(); y += 2)
        for (int x = 0; x < text->viewport()->width(); x += 4)
            if (!text->anchorAt(QPoint(x, y)).isEmpty()) {
                link = QPoint(x, y);
                break;
            }
    ASSERT_FALSE(link.isNull());
    press(text->viewport(), link);
    VTRY_COMPARE(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl("https://help.example.test/id"));
    clock.advance(1000);
    QApplication::processEvents();
    EXPECT_EQ(tour()->step(), 0);
}

TEST_F(LoginTourTest, LogoutHidesTheWorkspaceTourAndLeavesNoVeil) {
    Signer::instance().autoTutorial = false;
    showRoot();
    // A workspace tour on screen over a page of the window.
    QWidget page(app.get());
    page.setGeometry(app->rect());
    QPushButton help("help", &page);
    help.setObjectName(OmniOnboarding::focusName("onboard.omni.intro.nodoc"));
    help.setGeometry(20, 20, 80, 30);
    page.show();
    auto* workspaceTour = new OmniTour(&page);
    OmniTour::startFromHeader(false);
    ASSERT_TRUE(workspaceTour->isShowing());
    ASSERT_TRUE(OmniOnboarding::active);

    // The session times out: the root logs out and hides the tour.
    LogoutService::instance().notifyListeners();
    EXPECT_FALSE(workspaceTour->isShowing());
    EXPECT_FALSE(OmniOnboarding::active);
    VTRY_COMPARE(app->view()->navigator()->currentRouteName(), QString("AuthPage"));
    for (GuidedTour* veil : app->findChildren<GuidedTour*>())
        EXPECT_FALSE(veil->isVisible()) << veil->objectName().toStdString();
}
