// The two root shells: routing on their controllers' states, the splash of the process shell, the
// standalone logout after 900 s without a counted press or after more than 900 s out of focus, and
// the host's "openAs" answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/app/logout_service.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "process/controller/app_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process_screens/signing_page/signing_failure_page.h"
#include "shell/app.h"
#include "shell/app_v3.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;

namespace {

class TestAuthBloc : public standalone::AuthBloc {
public:
    // Makes the base's state emitter callable from a test, so the shell can be put in a given
    // login state without sending events or credentials.
    void drive(standalone::AuthStateType type) { emitAuthState(type); }
};

class TestAppBloc : public process::AppBloc {
public:
    // The same door for the process controller: a start-up status reaches the shell without the
    // timed check having run.
    void drive(process::AppV3StateType status) { emitStatus(status); }
};

// Answers "openAs" with a fixed text, or fails.
class FakeHost : public HostChannel {
public:
    // An empty string and nullopt are different cases: the first is a successful answer that
    // carries no path, the second makes the call fail.
    explicit FakeHost(std::optional<QString> answer) : HostChannel("fake"), _answer(std::move(answer)) {}
    // The body is a coroutine because of its co_return, so the exception is kept in the task and
    // reaches the caller when it awaits, not at the call itself. The method name is recorded
    // first, which means failed calls are counted too.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
        calls << method;
        if (!_answer) throw HostChannelException("HOST.DOWN", "host not answering");
        co_return QVariant(*_answer);
    }
    QStringList calls;

private:
    std::optional<QString> _answer;
};

class RootShellsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Stores the formatted line rather than the bare message, so that tests can also look for
        // the level and the logger's name.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        FinderChannel::setForTests(&host);
        // The path is a global that outlives the shell, so it is cleared before and after a test
        // to keep one test's answer out of the next.
        openAsPath.clear();
        AppStyle::init();
    }
    void TearDown() override {
        // The controllers' start-up pauses still under way (the login page's, the process start's 1 s
        // check) end on this clock before it goes.
        clock.advance(1000);
        QApplication::processEvents();
        // The channel holds a plain pointer to a member of this fixture. It is withdrawn here
        // because the members are destroyed right after TearDown.
        FinderChannel::setForTests(nullptr);
        openAsPath.clear();
        ServicesTest::TearDown();
    }
    static QString page(PageNavigator* navigator) { return navigator->currentRouteName(); }
    // Call this before building an AppV3: the role is expected in SignerBean as soon as the
    // constructor returns, so parameters set later would come too late.
    void useParameters(const QStringList& arguments) {
        EngagedParameters parameters;
        parameters.desktop(arguments);
        AppEngine::instance().setEngagedParameters(parameters);
    }
    // Looks for the text inside single lines, over everything gathered since SetUp or since the
    // test last cleared the list.
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    // Changes the widget it is given: it ends up shown at 1200 x 800. Events are run before the
    // grab so that layout and painting have taken place.
    static void saveShot(QWidget& widget, const QString& name) {
        widget.resize(1200, 800);
        widget.show();
        QApplication::processEvents();
        widget.grab().save(test::testOutputDir("root_shells") + "/" + name + ".png");
    }

    test::FakeClock clock;
    FakeHost host{QString()};
    QStringList lines;
};

}  // namespace

TEST_F(RootShellsTest, StandaloneRoutesOnLoginStates) {
    using standalone::AuthStateType;
    auto bloc = std::make_shared<TestAuthBloc>();
    standalone::App app(bloc);
    PageNavigator* navigator = app.view()->navigator();
    EXPECT_EQ(page(navigator), "/");
    EXPECT_EQ(qobject_cast<MyImage*>(navigator->currentPage()->findChild<MyImage*>())->assetPath(),
              BrandImage::instance().pngLogo350);

    struct Case {
        AuthStateType type;
        QString dashKey;
        QString expected;
    };
    // The cases are a sequence on one shell, not independent rows. The dashboard key decides only
    // on success: "hidden" leads to the workspace and "grid" to the dashboard. The initial state
    // keeps the page already shown, so its row expects OmniPage only because the row before it
    // ended there.
    const Case cases[] = {
        {AuthStateType::success, "hidden", "OmniPage"},  {AuthStateType::initial, "hidden", "OmniPage"},
        {AuthStateType::edit, "hidden", "AuthPage"},     {AuthStateType::success, "grid", "DashPage"},
        {AuthStateType::inProgress, "grid", "AuthPage"}, {AuthStateType::entraID, "grid", "AuthPage"},
        {AuthStateType::success, "hidden", "OmniPage"},  {AuthStateType::failure, "hidden", "AuthPage"},
    };
    int loginMenuBuilds = 0;
    // Puts a counter in place of the login menu's builder, so a rebuild can be seen as a number.
    // The lambda refers to the local count, which is set back to 0 before each state.
    standalone::MenuRegistry::instance().replaceForTests(standalone::MenuKind::auth,
                                                         [&] { ++loginMenuBuilds; });
    for (const Case& c : cases) {
        // The key has to be in the settings before the state is emitted, since the route is chosen
        // from it when the state arrives.
        standalone::Signer::instance().settings().dashKey = c.dashKey;
        loginMenuBuilds = 0;
        // No events are run between this call and the check, so the shell must have changed page
        // by the time drive returns.
        bloc->drive(c.type);
        EXPECT_EQ(page(navigator), c.expected) << standalone::authStateTypeName(c.type).toStdString();
        // Pages replace each other: a depth of 2 would mean that the previous page was still
        // stacked underneath.
        EXPECT_EQ(navigator->depth(), 1);
        // A state of type initial rebuilds the login menu in place.
        if (c.type == AuthStateType::initial) {
            EXPECT_EQ(loginMenuBuilds, 1);
        }
    }
}

TEST_F(RootShellsTest, StandaloneShowsTheLoginPageAfterTheFirstDisplay) {
    standalone::App app;
    saveShot(app, "standalone-first-screen");
    // Taking the picture has already run the event loop, yet the start route remains, because the
    // pause is measured on the fake clock, which has not moved.
    EXPECT_EQ(page(app.view()->navigator()), "/");
    clock.advance(500);
    EXPECT_EQ(page(app.view()->navigator()), "AuthPage");
    saveShot(app, "standalone-login");
}

TEST_F(RootShellsTest, StandaloneLogsOutAfter900SecondsWithoutACountedPress) {
    auto bloc = std::make_shared<TestAuthBloc>();
    standalone::App app(bloc);
    app.resize(1200, 800);
    app.show();
    QApplication::processEvents();
    // The pause has to be over before a state is driven, otherwise its end would bring the login
    // page over the workspace.
    clock.advance(500);  // the first display
    bloc->drive(standalone::AuthStateType::success);
    ASSERT_EQ(page(app.view()->navigator()), "OmniPage");
    // Gives the logout something to erase; the empty password checked at the end would prove
    // nothing without it.
    standalone::Signer::instance().password = "secret";

    QTest::mouseClick(&app, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    clock.advance(500);
    QTest::mouseClick(&app, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));  // within 1 s: not counted
    // The counted press came at 500 ms and the ignored one at 1,000 ms. This step ends at 900,499
    // ms, which is 899,999 ms after the counted press, so the workspace must still be there. The
    // next millisecond completes the 900 s. Had the second press counted, the logout would not be
    // due until 901,000 ms.
    clock.advance(899'499);
    EXPECT_EQ(page(app.view()->navigator()), "OmniPage");
    clock.advance(1);
    EXPECT_EQ(page(app.view()->navigator()), "AuthPage");
    EXPECT_TRUE(logged("FINE") && logged("APP            : logout notification..."));
    EXPECT_EQ(standalone::Signer::instance().password, "");
    // The synthetic press of the logout opened a new inactivity period.
    EXPECT_TRUE(app.view()->sessionTimeout()->inactivityTimerRunning());
}

TEST_F(RootShellsTest, StandaloneLogsOutOnReturnAfterMoreThan900SecondsAway) {
    // One absence on each side of the limit, each with its own controller and shell so that the
    // first leaves nothing behind for the second.
    for (qint64 away : {899'000, 901'000}) {
        auto bloc = std::make_shared<TestAuthBloc>();
        standalone::App app(bloc);
        clock.advance(500);  // the first display
        bloc->drive(standalone::AuthStateType::success);
        SessionTimeoutManager* watcher = app.view()->sessionTimeout();
        // The watcher is told of the change directly, so the test does not depend on the desktop
        // really moving the focus.
        watcher->applicationStateChanged(Qt::ApplicationInactive);
        clock.advance(away);
        watcher->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(page(app.view()->navigator()), away > 900'000 ? "AuthPage" : "OmniPage") << away;
    }
}

TEST_F(RootShellsTest, StandaloneTakesTheHostsOpenAsAnswer) {
    struct Case {
        std::optional<QString> answer;
        QString expected;
        bool failureLogged;
    };
    // Only the failing host may leave a SEVERE line. An empty answer gives the same empty path but
    // counts as normal.
    const Case cases[] = {{QString("/home/u/a.pdf"), "/home/u/a.pdf", false},
                          {QString(""), "", false},
                          {std::nullopt, "", true}};
    for (const Case& c : cases) {
        FakeHost fake(c.answer);
        FinderChannel::setForTests(&fake);
        // Lines from building the previous shell must not count for this one.
        lines.clear();
        openAsPath.clear();
        standalone::App app;
        QApplication::processEvents();
        // Compared with the whole list, so a second question to the host would fail as well as a
        // missing one.
        EXPECT_EQ(fake.calls, QStringList{"openAs"});
        EXPECT_EQ(openAsPath, c.expected);
        EXPECT_EQ(logged("SEVERE") && logged("OPEN.AS.WINDOWS.ERROR: "), c.failureLogged);
        // Points the channel back at the fixture's host while this pass's fake still exists; the
        // fake is destroyed at the closing brace.
        FinderChannel::setForTests(&host);
    }
}

TEST_F(RootShellsTest, ProcessRoutesOnStartUpStates) {
    using process::AppV3StateType;
    struct Case {
        QString role;
        AppV3StateType status;
        QString expected;
    };
    // The role matters only once start-up has ended well: SIGNER gets the signing page, VIEWER and
    // DESIGNER share the designer page. While initializing, the splash route stays.
    const Case cases[] = {{"SIGNER", AppV3StateType::initializing, "/"},
                          {"SIGNER", AppV3StateType::initialized, "SigningPage"},
                          {"VIEWER", AppV3StateType::initialized, "DesignerPage"},
                          {"DESIGNER", AppV3StateType::initialized, "DesignerPage"},
                          {"SIGNER", AppV3StateType::failure, "SigningFailurePage"}};
    for (const Case& c : cases) {
        useParameters({"tenant=acme", "code=abc", "role=" + c.role});
        auto bloc = std::make_shared<TestAppBloc>();
        process::AppV3 app(bloc);
        EXPECT_EQ(process::SignerBean::instance().processToken.role(), c.role);
        bloc->drive(c.status);
        QApplication::processEvents();
        EXPECT_EQ(page(app.view()->navigator()), c.expected) << c.role.toStdString();
    }
    // The lines are not cleared between cases, so this is met by any of the passes that reached
    // the initialized state.
    EXPECT_TRUE(logged(
        "APP_V3         : ON.INITIALIZE.LOADING.FULL... AppInitializedState AppV3StateType.initialized "
        "initialized "));
}

TEST_F(RootShellsTest, ProcessSplashFollowsTheLaunchParameters) {
    struct Case {
        QStringList arguments;
        QString shot;
    };
    // The logo is asked for by parameter, the grey indicator comes with the tenant "wextor", and
    // the ring is what remains when neither applies. Exactly one of the three is expected each
    // time.
    const Case cases[] = {{{"tenant=acme", "code=abc", "logo=true"}, "process-first-screen-logo"},
                          {{"tenant=wextor", "code=abc"}, "process-first-screen-wextor"},
                          {{"tenant=acme", "code=abc"}, "process-first-screen"}};
    for (const Case& c : cases) {
        useParameters(c.arguments);
        // This controller is never driven, so the shell stays on its splash while it is examined.
        process::AppV3 app(std::make_shared<TestAppBloc>());
        QWidget* home = app.view()->navigator()->currentPage();
        auto* logo = home->findChild<MyImage*>();
        auto* grey = home->findChild<ActivityIndicator*>();
        auto* ring = home->findChild<DualRingSpinner*>();
        // The expected widget is derived from the picture's name: the endings "logo" and "wextor"
        // select the first two, the exact name the ring. Renaming a picture therefore changes what
        // is checked.
        EXPECT_EQ(logo != nullptr, c.shot.endsWith("logo"));
        EXPECT_EQ(grey != nullptr, c.shot.endsWith("wextor"));
        EXPECT_EQ(ring != nullptr, c.shot == "process-first-screen");
        if (logo) {
            EXPECT_EQ(logo->assetPath(), BrandImage::instance().pngLogo350);
        }
        if (grey) {
            EXPECT_EQ(grey->color(), QColor(0xFF9A9696));
        }
        if (ring) {
            // rgb() leaves the alpha out on both sides, since the ring is slightly transparent;
            // its alpha is checked by itself on the next line.
            EXPECT_EQ(ring->color().rgb(), QColor(0xFF1E8B3C).rgb());
            EXPECT_EQ(ring->color().alpha(), 246);
            EXPECT_EQ(ring->width(), 70);
            EXPECT_EQ(ring->lineWidth(), 7);
        }
        saveShot(app, c.shot);
    }
}

TEST_F(RootShellsTest, ProcessStartUpEndsOnItsPage) {
    struct Case {
        QStringList arguments;
        QString expected;
    };
    // Keeps requests built from the platform's default on this machine, so the outcome does not
    // depend on a remote service.
    EnvironmentProperties::instance().platformDefault = QStringLiteral("http://127.0.0.1:9");
    // Without a role the start-up ends as for a signer, a lower-case "viewer" is accepted, and a
    // missing code ends on the failure page.
    const Case cases[] = {{{"tenant=calvix", "code=abc"}, "SigningPage"},
                          {{"tenant=calvix", "code=abc", "role=viewer"}, "DesignerPage"},
                          {{"tenant=calvix"}, "SigningFailurePage"}};
    for (const Case& c : cases) {
        // Both objects are shared by the whole process. Without the reset, the code or failure of
        // one pass could still be there in the next.
        process::SignerBean::resetForTests();
        process::GlobalSigningState::resetForTests();
        useParameters(c.arguments);
        process::AppV3 app;
        // The check runs at 1 s; the poller's next reading, at 1.2 s, brings the final state.
        clock.advance(1000);
        QApplication::processEvents();
        EXPECT_EQ(page(app.view()->navigator()), "/");
        clock.advance(200);
        QApplication::processEvents();
        EXPECT_EQ(page(app.view()->navigator()), c.expected) << c.arguments.join(' ').toStdString();
    }
    // Read after the loop, when the failure page itself is gone. It relies on the case without a
    // code being the last one.
    EXPECT_EQ(process::SigningFailurePage::errorLine(),
              "[PARAMS.CODE.MISSING-]: " + LocaleService::translate("v3.error.PARAMS.CODE.MISSING"));
}

// Unlike the standalone shell, the process shell only logs the notification: the user stays on the
// signing page.
TEST_F(RootShellsTest, ProcessLogoutNotificationChangesNothing) {
    useParameters({"tenant=acme", "code=abc"});
    auto bloc = std::make_shared<TestAppBloc>();
    process::AppV3 app(bloc);
    bloc->drive(process::AppV3StateType::initialized);
    QApplication::processEvents();
    LogoutService::instance().notifyListeners();
    QApplication::processEvents();
    EXPECT_EQ(page(app.view()->navigator()), "SigningPage");
    EXPECT_TRUE(logged("APP_V3         : logout notification..."));
}
