// The login screens driven with mouse and keyboard: the form, its failure message, the waiting overlay,
// the recovery link, the arrangement by width and by the organisation sign-in, and a whole login from
// the keyboard against the simulator. Each screen is written under build/test-output/login_page/.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "clients/signing_service/standalone/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger_manager.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "core/storage/key_value_store.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_page.h"
#include "standalone_screens/login/auth_waiting.h"
#include "standalone_screens/login/oauth_page.h"
#include "standalone_screens/login/setting_tab_controller.h"
#include "support/qt_wait.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Drives the login page in two settings. Most tests put an AuthPage in a bare window over a
// controller whose states the test emits by hand, so no request is involved. The failure test and
// the end-to-end login run the whole standalone App, where typed text goes through the controller
// and comes back as a route, a message or a rebuilt form. Services, language and style must be
// ready before any page is built, and forms are looked up again after a state change because the
// page may have replaced them.
const QString kLoginUser = QStringLiteral("mario.rossi");
const QString kLoginPassword = QStringLiteral("Rossi.Test.2026");

class TestAuthBloc : public AuthBloc {
public:
    // Publishes a state without any login event, so a test can hold the page in inProgress for as
    // long as it needs.
    void drive(AuthStateType type) { emitAuthState(type); }
};

// The host answers "openAs" with nothing.
class SilentLoginHost : public HostChannel {
public:
    SilentLoginHost() : HostChannel("quiet") {}
    // The co_return makes this a coroutine although it awaits nothing; whatever the method name,
    // the caller gets an invalid QVariant.
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

class LoginPageTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Only a pointer is handed over, so the fixture must keep host alive until TearDown has
        // cleared it.
        FinderChannel::setForTests(&host);
        // The lambda captures nothing, and the language task is a local of its coroutine, so it
        // stays alive while that coroutine is suspended.
        test::runTask([]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(change);
        }());
        // The settings dialog shows the program's version and platform.
        PlatformInformation::init();
        AppStyle::init();
    }
    void TearDown() override {
        // Cleared here because host is a member and is destroyed soon after TearDown returns.
        FinderChannel::setForTests(nullptr);
        ServicesTest::TearDown();
    }

    static void shoot(QWidget* widget, const QString& name) {
        // Pending layout and paint events run first, so the picture shows the state just driven.
        // The grab takes the whole top-level window, even when a single form is passed.
        QApplication::processEvents();
        widget->window()->grab().save(test::testOutputDir("login_page") + "/" + name + ".png");
    }
    // A login page in its own window of the given width, over a controller the test drives.
    std::unique_ptr<QWidget> pageWindow(const std::shared_ptr<AuthBloc>& bloc, int width) {
        // The caller owns the window and the window owns the page. The page member is a plain
        // pointer, valid only until that window is destroyed, and each call overwrites it.
        auto window = std::make_unique<QWidget>();
        window->resize(width, 760);
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the page is exactly as wide as the window, so the width argument is the
        // width the page arranges itself by.
        layout->setContentsMargins(0, 0, 0, 0);
        page = new AuthPage(bloc, window.get());
        layout->addWidget(page);
        window->show();
        QApplication::processEvents();
        return window;
    }
    // Searches the page on each call, so it finds the form shown now, and gives null when the
    // organisation card has taken its place.
    AuthForm* form() const { return page->findChild<AuthForm*>(); }

    SilentLoginHost host;
    test::TempHome home;
    AuthPage* page = nullptr;
};

}  // namespace

TEST_F(LoginPageTest, FormFocusesTheFirstEmptyFieldAndSendsTheLoginOnEnter) {
    auto bloc = std::make_shared<TestAuthBloc>();
    auto window = pageWindow(bloc, 1200);
    window->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AuthForm* f = form();
    ASSERT_TRUE(f);
    // No user id remembered: the user id takes the keyboard (typed into the password it would go masked).
    EXPECT_EQ(QApplication::focusWidget(), f->useridField());
    EXPECT_FALSE(f->recoveryLink()->isVisible());
    EXPECT_EQ(f->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->focusNodes(), (QList<QWidget*>{f->useridField(), f->passwordField(), f->settingsButton()}));

    QTest::keyClicks(f->useridField(), "ab");
    // The typed text must reach the validator shared through the static call, not just the widget.
    EXPECT_EQ(AuthBloc::basicValidator().getController("userid")->text(), "ab");
    QTest::keyClicks(f->passwordField(), "short");
    f->visibilitySwitch()->trigger();
    EXPECT_EQ(f->passwordField()->echoMode(), QLineEdit::Normal);
    shoot(f, "login-typed-password-shown");
    f->visibilitySwitch()->trigger();
    // Return in the password field sends the form with "ab" and "short", with no click on the
    // login button.
    QTest::keyClick(f->passwordField(), Qt::Key_Return);
    QApplication::processEvents();
    // The controller's own check refused the short texts.
    EXPECT_EQ(bloc->state()->type, AuthStateType::failure);
    EXPECT_EQ(Signer::instance().session.code, "010");

    // A returning user, the user id remembered: the password takes the keyboard.
    window.reset();
    auto again = pageWindow(bloc, 1200);
    again->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(again.get()));
    EXPECT_EQ(form()->useridField()->text(), "ab");
    EXPECT_EQ(QApplication::focusWidget(), form()->passwordField());
}

TEST_F(LoginPageTest, RecoveryLinkOnlyWithARecoveryAddress) {
    // Set before the page is built, so the form has the address from its first build.
    Signer::instance().settings().recoveryUrl = "https://recovery.example.test/reset";
    auto bloc = std::make_shared<TestAuthBloc>();
    auto window = pageWindow(bloc, 1200);
    ASSERT_TRUE(form()->recoveryLink()->isVisible());
    shoot(page, "login");
}

TEST_F(LoginPageTest, FailureShowsOneMessageEvenWhenTheDialogOpensAndCloses) {
    // A real controller, kept by the test as well as the App, so settings events can be added to
    // it directly later.
    auto bloc = std::make_shared<AuthBloc>();
    standalone::App app(bloc);
    app.resize(1200, 800);
    app.show();
    // The controller's first state comes about 500 ms after the start, and this test runs on the
    // real clock.
    QTest::qWait(600);  // the first display
    PageNavigator* navigator = app.view()->navigator();
    ASSERT_EQ(navigator->currentRouteName(), "AuthPage");
    auto* f = navigator->currentPage()->findChild<AuthForm*>();
    QTest::keyClicks(f->useridField(), "mario.rossi");
    QTest::keyClicks(f->passwordField(), "12345");
    QTest::mouseClick(f->loginButton(), Qt::LeftButton);
    VTRY_VERIFY(MySnackBar::current(&app));
    MySnackBar* bar = MySnackBar::current(&app);
    EXPECT_EQ(bar->options().text, MessageErrors::authentication("010"));
    EXPECT_EQ(bar->options().backgroundColor, QColor(0xFFA52D35));
    EXPECT_EQ(bar->width(), 400);
    // The form shown now was built for the failure: the password field's borders are red.
    f = navigator->currentPage()->findChild<AuthForm*>();
    EXPECT_TRUE(f->showsFailure());
    EXPECT_EQ(f->useridField()->text(), "mario.rossi");
    shoot(&app, "login-failure");

    // The first message is closed before the dialog events, so any message found afterwards would
    // be a second one for the same failure.
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(MySnackBar::current(&app));
    bloc->add<OnSettingsDialogEvent>();
    // Lets the opening be handled before the closing is added, so the page passes through both
    // states.
    QTest::qWait(20);
    bloc->add<OnSettingsDialogClosingEvent>();
    QTest::qWait(20);
    EXPECT_FALSE(MySnackBar::current(&app));
    EXPECT_EQ(navigator->currentRouteName(), "AuthPage");
    EXPECT_FALSE(navigator->currentPage()->findChild<AuthForm*>()->showsFailure());
}

TEST_F(LoginPageTest, WaitingOverlayCoversThePageOnlyWhileInProgress) {
    auto bloc = std::make_shared<TestAuthBloc>();
    auto window = pageWindow(bloc, 1200);
    AuthWaiting* waiting = page->waiting();
    EXPECT_FALSE(waiting->isVisible());
    bloc->drive(AuthStateType::inProgress);
    QApplication::processEvents();
    ASSERT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->geometry(), page->rect());
    shoot(page, "login-in-progress");
    // A press on the login button lands on the overlay.
    const QPoint onButton =
        form()->loginButton()->mapTo(window.get(), form()->loginButton()->rect().center());
    QWidget* hit = window->childAt(onButton);
    EXPECT_TRUE(hit == waiting || waiting->isAncestorOf(hit));
    for (AuthStateType next : {AuthStateType::failure, AuthStateType::success}) {
        // Going back to inProgress shows the overlay again. Without it the success round would
        // only look at an overlay already hidden by failure.
        bloc->drive(AuthStateType::inProgress);
        QApplication::processEvents();
        bloc->drive(next);
        QApplication::processEvents();
        EXPECT_FALSE(waiting->isVisible()) << authStateTypeName(next).toStdString();
    }
}

TEST_F(LoginPageTest, OrganisationCardOnWidePagesAndTheFormOnSmallOnes) {
    EnvironmentProperties::instance().oauth2Enable = "true";
    auto bloc = std::make_shared<TestAuthBloc>();
    {
        // The inner block destroys this window before the narrow one is built over the same
        // controller.
        auto window = pageWindow(bloc, 1200);
        EXPECT_NE(page->findChild<OauthPage*>(), nullptr);
        EXPECT_EQ(form(), nullptr);
        const QWidget* card = page->findChild<QWidget*>("AuthCard");
        EXPECT_LT(card->width(), 600);
        // Compares the card's centre with the page's. On a 1200 px page the centre is 600, so a
        // 500 px card may start anywhere from about 330 to 370.
        EXPECT_NEAR(card->mapTo(page, QPoint(0, 0)).x() + card->width() / 2, page->width() / 2, 20);
        shoot(page, "oauth-card");
    }
    {
        // The program's window never goes below 1200 px: the small arrangement is seen in a small window.
        auto window = pageWindow(bloc, 480);
        EXPECT_EQ(page->widthClass(), MyScreenMediaType::xs);
        // The organisation sign-in is still enabled here; the width alone brings back the form,
        // inside a scroll area.
        EXPECT_EQ(page->findChild<OauthPage*>(), nullptr);
        ASSERT_NE(form(), nullptr);
        EXPECT_NE(page->findChild<QScrollArea*>("AuthPageScroll"), nullptr);
        shoot(page, "login-xs");
    }
}

TEST_F(LoginPageTest, SettingsTabControllerIsMadeOnce) {
    // Hides the fixture's page member. It is the parent of the tab controller, which Qt deletes
    // along with it.
    QObject page;
    SettingTabController tabs(&page);
    TabController* made = tabs.defaultTabController();
    EXPECT_EQ(made->length(), 2);
    EXPECT_EQ(made->parent(), &page);
    EXPECT_EQ(tabs.defaultTabController(), made);
}

// The whole program's start against the simulator, then a login from the keyboard.
using LoginEndToEnd = test::ServicesTest;

TEST_F(LoginEndToEnd, KeyboardLoginReachesTheWorkspace) {
    test::TempHome home;
    test::SimulatorProcess sim(QStringLiteral("login_page"));
    sim.setServices({"A", "B", "C"});
    // Service A answers the signer request with an error, so the login has to go past it and
    // settle on B, as the client code and "last.code" confirm below.
    sim.fault(
        {{"path", "/svc/A/v1/sign/signature/getSigner"}, {"errorCode", "030"}, {"errorMessage", "Unknown"}});
    QTemporaryDir assets;
    // Must come before the engine's init and the discovery, so that both work against the
    // simulator.
    test::pointProgramAt(sim.base(), assets.path());
    test::runTask(AppEngine::instance().init());
    test::runTask(TarvosRepository().discovery());
    AppStyle::init();

    standalone::App app;
    app.resize(1200, 800);
    app.show();
    app.activateWindow();
    PageNavigator* navigator = app.view()->navigator();
    VTRY_COMPARE(navigator->currentRouteName(), QString("AuthPage"));
    auto* f = navigator->currentPage()->findChild<AuthForm*>();
    VTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->useridField()));
    QTest::mouseClick(f->useridField(), Qt::LeftButton);
    QTest::keyClicks(f->useridField(), kLoginUser);
    QTest::keyClick(f->useridField(), Qt::Key_Tab);
    // Types into whatever holds the focus after Tab, so a wrong tab order makes the login fail.
    QTest::keyClicks(QApplication::focusWidget(), kLoginPassword);
    // Key_Enter is the keypad key, while the form test uses Key_Return; both have to send the
    // login.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    // Polls, because the overlay is there only while the login is under way.
    VTRY_VERIFY(navigator->currentPage()->findChild<AuthWaiting*>() &&
                navigator->currentPage()->findChild<AuthWaiting*>()->isVisible());
    QApplication::processEvents();
    app.grab().save(test::testOutputDir("login_page") + "/login-end-to-end-waiting.png");
    VTRY_COMPARE_WITH_TIMEOUT(navigator->currentRouteName(), QString("OmniPage"), 10000);
    app.grab().save(test::testOutputDir("login_page") + "/login-end-to-end-workspace.png");
    EXPECT_EQ(TarvosConfig::instance().tarvosClient->code(), "B");

    QFile log(LoggerManager::instance().currentFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("ON.AUTHENTICATION: |mario.rossi|*******|")) << text.toStdString();
    EXPECT_FALSE(text.contains(kLoginPassword));
    // The password has 15 characters, so a field of 15 in the login entry would give away its
    // length. [^\n]* keeps the match on one log line, and \b lets longer numbers such as 150 pass.
    const QRegularExpression lengths("ON\\.AUTHENTICATION: [^\\n]*\\|15\\b");
    EXPECT_FALSE(lengths.match(text).hasMatch());

    KeyValueStore* store = shared::StoreService::instance().keyValueStore();
    for (const char* key : {"last.login", "velmora.userid", "velmora.email", "language", "last.code",
                            "recovery.url", "support.url", "guide.url"})
        EXPECT_TRUE(store->getString(key).has_value()) << key;
    EXPECT_EQ(store->getString("velmora.userid"), kLoginUser);
    EXPECT_EQ(store->getString("last.code"), "B");

    // An environment variable outlives the test within the process, while the temporary assets
    // folder is deleted at its end.
    qunsetenv("VELMORA_ASSETS_DIR");
}
