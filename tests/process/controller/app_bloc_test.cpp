// The process start-up controller: the states of a start, the tenant's platform address, the failures
// it records for the failure page, the logout event that does nothing, and the return address that only
// an absolute http or https address may be.
#include "process/controller/app_bloc.h"

#include <gtest/gtest.h>

#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/settings/environment_properties.h"
#include "model/signer/process/signer_bean.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using process::AppBloc;
using process::AppV3StateType;
using process::SignerBean;

namespace {

// Runs the controller on a clock the test moves by hand and a browser that only records, so states
// can be checked to the millisecond and no address is really opened.
class AppBlocTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        EnvironmentProperties::instance().platformDefault = QStringLiteral("https://platform.example.test");
        // Emptied first, so that a platform address found after a start can only have been set by
        // that start.
        calvixHost.clear();
        BrowserOpener::setForTests(&browser);
    }
    void TearDown() override {
        // The browser is a member of this fixture and dies with it, so the opener must let go of
        // the pointer before then.
        BrowserOpener::setForTests(nullptr);
        calvixHost.clear();
        ServicesTest::TearDown();
    }
    // Call it before start(): the controller takes the tenant and the launch code from the
    // engine's parameters.
    static void useParameters(const QStringList& arguments) {
        EngagedParameters parameters;
        parameters.desktop(arguments);
        AppEngine::instance().setEngagedParameters(parameters);
    }
    // A started controller whose states are recorded as "<class>@<ms>".
    std::shared_ptr<AppBloc> start() {
        auto bloc = std::make_shared<AppBloc>();
        const qint64 origin = clock.now().toMSecsSinceEpoch();
        // Connected before the event is added, because the first state comes at 0 ms, while the
        // event is being added. The lambda holds a raw pointer: a shared one, kept in the bloc's
        // own connection, would keep the bloc alive for good.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this, raw = bloc.get(), origin] {
            states << raw->state()->className() + "@" +
                          QString::number(clock.now().toMSecsSinceEpoch() - origin);
        });
        bloc->add<process::OnInitializeEvent>();
        return bloc;
    }

    test::FakeClock clock;
    test::RecordingBrowser browser;
    // start() appends and never clears, so a test with several starts clears it or looks at the
    // last entry only.
    QStringList states;
    QStringList lines;
};

TEST_F(AppBlocTest, AGoodStartEndsInitializedAfterTheSecondAndSetsThePlatformAddress) {
    // Blanks around a known tenant do not stop the start.
    for (const QString& tenant : {QStringLiteral("calvix"), QStringLiteral(" calvix ")}) {
        states.clear();
        calvixHost.clear();
        process::GlobalSigningState::resetForTests();
        useParameters({"tenant=" + tenant, "brand=velmora", "code=LC-1"});
        auto bloc = start();
        // The last state is due at 1200 ms; the extra 200 ms, one more polling step, shows that
        // nothing follows it.
        clock.advance(1400);
        EXPECT_EQ(states, QStringList({"AppInitializingState@0", "AppInitializingState@200",
                                       "AppInitializingState@400", "AppInitializingState@600",
                                       "AppInitializingState@800", "AppInitializingState@1000",
                                       "AppInitializedState@1200"}))
            << tenant.toStdString();
        EXPECT_EQ(calvixHost, "https://platform.example.test");
        EXPECT_EQ(process::GlobalSigningState::instance().appStatus, AppV3StateType::initialized);
        EXPECT_EQ(clock.activeTimers(), 0) << "the poller stopped";
    }
    // Only the second round can match: the trace keeps the tenant as given, so " calvix " leaves
    // two blanks after the colon and one before the slash.
    EXPECT_FALSE(
        lines
            .filter(
                "BLC.APP.INIT.START:  calvix /velmora|STREAM|EMIT|https://platform.example.test|FINISH.OK")
            .isEmpty());
}

TEST_F(AppBlocTest, FailuresAreRecordedForTheFailurePage) {
    struct Case {
        QStringList arguments;
        QString code;
        QString subCode;
        AppV3StateType status;
    };
    // The sub-code quotes the tenant with its blanks, while a code of only blanks counts as empty,
    // not as missing.
    const Case cases[] = {
        {{"tenant=acme", "code=LC-1"},
         "A.TENANT",
         "Tenant host (acme) error (test)",
         AppV3StateType::failure},
        {{"tenant= acme ", "code=LC-1"},
         "A.TENANT",
         "Tenant host ( acme ) error (test)",
         AppV3StateType::failure},
        {{"tenant=calvix"}, "PARAMS.CODE.MISSING", "", AppV3StateType::failure},
        {{"tenant=calvix", "code= "}, "PARAMS.CODE.EMPTY", "", AppV3StateType::failure},
        // A wrong role with a good code still starts: the role picks the page.
        {{"tenant=calvix", "code=LC-1", "role=OWNER"}, "", "", AppV3StateType::initialized},
    };
    for (const Case& c : cases) {
        // The bean and the signing state outlive a round; without the resets the last row, which
        // expects no code, would still find PARAMS.CODE.EMPTY from the row before.
        SignerBean::resetForTests();
        process::GlobalSigningState::resetForTests();
        states.clear();
        useParameters(c.arguments);
        auto bloc = start();
        clock.advance(1200);
        EXPECT_EQ(SignerBean::instance().errorCode, c.code) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(SignerBean::instance().errorSubCode, c.subCode);
        EXPECT_EQ(process::GlobalSigningState::instance().appStatus, c.status);
        EXPECT_EQ(states.last(),
                  c.status == AppV3StateType::failure ? "AppFailedState@1200" : "AppInitializedState@1200");
    }

    // An unexpected failure is recorded with a code too.
    SignerBean::resetForTests();
    process::GlobalSigningState::resetForTests();
    // Drops the parameters the loop left in the engine, so this start has none. It fails at the
    // first 200 ms step instead of at 1200 ms.
    AppEngine::resetForTests();
    auto bloc = start();
    clock.advance(200);
    EXPECT_EQ(SignerBean::instance().errorCode, "A.GENERIC");
    EXPECT_FALSE(SignerBean::instance().errorSubCode.isEmpty());
    EXPECT_EQ(states.last(), "AppFailedState@200");
}

TEST_F(AppBlocTest, LogoutDoesNothing) {
    useParameters({"tenant=calvix", "code=LC-1"});
    auto bloc = std::make_shared<AppBloc>();
    bool changed = false;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] { changed = true; });
    bloc->add<process::OnLogoutEvent>();
    // Long enough for a whole start (1200 ms), so a delayed reaction would show as well.
    clock.advance(2000);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(AppBlocTest, OnlyAnHttpReturnAddressIsOpened) {
    auto bloc = std::make_shared<AppBloc>();
    // A local file, a script, a relative path and an empty address: each is refused with one
    // message and one trace, hence the two counts of 4 below.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "back/home", ""})
        bloc->add<process::OnReturnExternalEvent>(QString::fromLatin1(url));
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(lines.filter("Impossibile andare al sistema chiamante").size(), 4);
    EXPECT_EQ(lines.filter("BLC.APP.REDIRECT.EXTERNAL|NOT.OPENABLE|MILLS:").size(), 4);

    bloc->add<process::OnReturnExternalEvent>(QStringLiteral("https://caller.example.test/back?case=c 1"));
    // Stops the test here if nothing was opened, as the next line reads the first entry.
    ASSERT_EQ(browser.opened.size(), 1);
    // Compared in encoded form, where the blank in "c 1" becomes %20 and gives "c%201".
    EXPECT_EQ(browser.opened[0].toString(QUrl::FullyEncoded), "https://caller.example.test/back?case=c%201");
}

}  // namespace
