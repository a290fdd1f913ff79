// The process loading chain against the simulator: the QES and the ES case (with its seal account), a
// viewer and a signer whose turn it is not load; each platform call failing in turn (refusal, HTTP 500,
// dropped connection, malformed body) ends in a failed state with a recorded code and nothing sent
// after the failing request; the log never holds a token, the launch code or contact data.
#include <gtest/gtest.h>

#include <QTest>

#include "clients/process_platform/calvix_client.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/settings/global_settings.h"
#include "core/utils/pauses.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "support/fake_clock.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;
using Json = nlohmann::ordered_json;

namespace {

const QString kBrandPath = QStringLiteral("/api/v2/brands/conf/calvix/velmora/get");
const QString kTokenPath = QStringLiteral("/api/v2/authentication/oauth2/token");
const QString kAccountPath = QStringLiteral("/api/v2/accounts/info/get");

class LoadingChainTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("loading_chain")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        test::startProcessAt(*sim);
        sim->clearRequests();
    }
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("loading_chain") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        ServicesTest::TearDown();
    }

    struct Run {
        QString lastState;
        QStringList paths;
    };

    // Starts the program's process interface state for a launch and the chain; `states` collects the
    // bloc's states.
    std::shared_ptr<SignerBloc> start(const QString& code, const QString& tenant, QStringList& states) {
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        GlobalSettings::resetForTests();
        StackService::resetForTests();
        SignerBlocSingleton::resetForTests();
        EngagedParameters parameters;
        parameters.desktop({"tenant=" + tenant, "brand=velmora", "role=SIGNER", "code=" + code});
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
        sim->clearRequests();

        auto bloc = SignerBloc::create();
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(),
                         [&states, bloc = bloc.get()] { states << bloc->state()->name(); });
        bloc->add<OnInitProcessEvent>();
        return bloc;
    }

    // Turns the event loop until `done` holds, with no bound of its own: what these waits wait for comes
    // however loaded the machine is (the simulator answers every call, and the chain and the page start
    // end on a success or a failure), so a bound would only fail a slow run. A wait that never ends meets
    // the test's time limit (CTest's), which names the test.
    template <typename Done>
    static void waitUntil(Done done) {
        while (!done()) QTest::qWait(10);
    }

    // Starts the chain for a launch and runs it to its final state.
    Run load(const QString& code, const QString& tenant = QStringLiteral("calvix")) {
        QStringList states;
        const auto bloc = start(code, tenant, states);
        const GlobalSigningState& board = GlobalSigningState::instance();
        // The chain ends with the process status initialised or failed.
        waitUntil([&] {
            return board.processStatus == ProcessStateType::initialized ||
                   board.processStatus == ProcessStateType::failure;
        });
        // The poller's next reading brings the final state.
        clock.advance(500);
        EXPECT_EQ(bloc->processSubscription, nullptr);
        Run run;
        run.lastState = states.isEmpty() ? QString() : states.last();
        for (const auto& request : sim->requests())
            run.paths << QString::fromStdString(request["path"].get<std::string>());
        if (auto token = CalvixClient::instance().accessToken) secrets << *token;
        bloc->close();
        // The page start goes on after the handover: it fetches the case's documents, analyses them and
        // waits for viewers, of which this test has none, up to its bound. It is not this test's subject:
        // it ends at its next wait as it would as the program ends, while this test's clock and simulator
        // still stand (rather than as the test's clock is moved, in steps paced by the real one, to that
        // bound).
        waitUntil([] {
            cancelPauses();
            return launchedTasksRunning() == 0;
        });
        return run;
    }
    bool logged(const QString& text) const { return !lines.filter(text).isEmpty(); }
    void expectNoSecretLogged() const {
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
    }

    static test::SimulatorProcess* sim;
    test::FakeClock clock;
    QStringList lines;
    QStringList secrets{"LC-QES-1",
                        "LC-ES-1",
                        "LC-VIEW-1",
                        "LC-TWO-2",
                        "giulia.verdi@example.test",
                        "luca.neri@example.test",
                        "+393330000001",
                        "+393330000002",
                        "Verdi.Test.2026",
                        "Seal.Test.2026"};
};

test::SimulatorProcess* LoadingChainTest::sim = nullptr;

TEST_F(LoadingChainTest, TheCasesLoad) {
    struct Case {
        QString code;
        QString tenant;
        bool seal;
        bool viewer;
        ProviderType provider;
    };
    const Case cases[] = {
        {"LC-QES-1", "calvix", false, false, ProviderType::qes},
        {"LC-ES-1", " calvix ", true, false, ProviderType::es},
        {"LC-VIEW-1", "calvix", false, true, ProviderType::none},
        // A signer of the case whose turn it is not only views it.
        {"LC-TWO-2", "calvix", false, true, ProviderType::none},
    };
    for (const Case& c : cases) {
        const Run run = load(c.code, c.tenant);
        const SignerBean& bean = SignerBean::instance();
        EXPECT_EQ(run.lastState, "ProcessInitializedState")
            << c.code.toStdString() << " " << bean.errorCode.toStdString();
        EXPECT_EQ(bean.errorCode, "") << c.code.toStdString();
        EXPECT_TRUE(bean.processConf.valid);
        EXPECT_EQ(bean.processConf.viewer, c.viewer) << c.code.toStdString();
        EXPECT_EQ(bean.processConf.signerProvider.type, c.provider) << c.code.toStdString();
        EXPECT_EQ(bean.processConf.actingRecipient.has_value(), !c.viewer);
        EXPECT_EQ(run.paths.count(kAccountPath), c.seal ? 2 : 1) << c.code.toStdString();
        EXPECT_FALSE(bean.signatureSettings.isEmpty());
        EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::waiting);
    }
    // The page initialisation was handed over.
    // The page handler announces its start once per handover ("...") and writes its trace when it ends.
    EXPECT_EQ(lines.filter("BLC.SGN.INIT.PAGE.START...").size(), 4);
    EXPECT_TRUE(
        logged("BLC.SGN.INIT.PROCESS.START|TENANT:calvix-velmora|BRAND:velmora|SETTINGS|TOKEN:valid|ID:case-"
               "es-1|VALID:true|FINISH|MILLS:"));
    expectNoSecretLogged();
}

TEST_F(LoadingChainTest, EachFailingCallEndsInAFailureWithACode) {
    enum Kind { refusal, http500, dropped, malformed };
    struct Case {
        QString code;
        QString path;
        int after;
        Kind kind;
        QString recorded;  // "" when any non-empty code will do
    };
    const QString qesCase = QStringLiteral("/api/v2/cases/case/case-qes-1/get");
    const Case cases[] = {
        {"LC-QES-1", kBrandPath, 0, refusal, "B.DENIED"},
        {"LC-QES-1", kBrandPath, 0, http500, "A.CALL"},
        {"LC-QES-1", kBrandPath, 0, dropped, "A.CALL"},
        {"LC-QES-1", kBrandPath, 0, malformed, "A.BRAND"},
        {"LC-QES-1", kTokenPath, 0, refusal, "B.DENIED"},
        {"LC-QES-1", kTokenPath, 0, http500, "A.CALL"},
        {"LC-QES-1", kTokenPath, 0, dropped, "A.CALL"},
        {"LC-QES-1", kTokenPath, 0, malformed, "A.OAUTH2"},
        {"LC-QES-1", qesCase, 0, refusal, "B.DENIED"},
        {"LC-QES-1", qesCase, 0, http500, "A.CALL"},
        {"LC-QES-1", qesCase, 0, dropped, "A.CALL"},
        {"LC-QES-1", qesCase, 0, malformed, "A.PROCESS"},
        // The seal account: the second account request of the ES case.
        {"LC-ES-1", kAccountPath, 1, refusal, "A.SEAL"},
        {"LC-ES-1", kAccountPath, 1, http500, "A.SEAL"},
        {"LC-ES-1", kAccountPath, 1, dropped, "A.SEAL"},
        {"LC-ES-1", kAccountPath, 1, malformed, "A.SEAL"},
    };
    for (const Case& c : cases) {
        sim->clearFaults();
        Json fault = {{"path", c.path.toStdString()}, {"times", 1}, {"after", c.after}};
        if (c.kind == refusal) fault["errorCode"] = "B.DENIED";
        if (c.kind == http500) fault["httpStatus"] = 500;
        if (c.kind == dropped) {
            fault["drop"] = true;
            // The transport resends a request without body (the brand's) whose connection closed
            // before any answer: the drop applies to that second sending too.
            fault["times"] = 2;
        }
        if (c.kind == malformed) fault["body"] = "{\"success\": true, \"brand\": [";
        sim->fault(fault);
        const std::string name = c.path.toStdString() + " kind " + std::to_string(c.kind);
        const Run run = load(c.code);
        const SignerBean& bean = SignerBean::instance();
        EXPECT_EQ(run.lastState, "ProcessFailedState") << name;
        EXPECT_EQ(bean.errorCode, c.recorded) << name << " sub " << bean.errorSubCode.toStdString();
        // Nothing after the failing request.
        ASSERT_FALSE(run.paths.isEmpty()) << name;
        EXPECT_EQ(run.paths.last(), c.path) << name << ": " << run.paths.join(' ').toStdString();
        if (c.kind != dropped || c.path != kBrandPath) {
            EXPECT_EQ(run.paths.count(c.path), c.after + 1) << name;
        }
    }
    EXPECT_EQ(lines.filter("BLC.SGN.INIT.PAGE.ERROR.START...").size(), int(std::size(cases)));
    expectNoSecretLogged();
}

// As the program ends while a step waits for the platform's answer, the chain ends there without acting: no
// failure is recorded (the error page would show as the program goes) and none is logged.
TEST_F(LoadingChainTest, TheProgramEndingDuringACallRecordsNoFailure) {
    sim->clearFaults();
    sim->fault(Json{{"path", kBrandPath.toStdString()}, {"times", 1}, {"delayMs", 5000}});
    QStringList states;
    const auto bloc = start(QStringLiteral("LC-QES-1"), QStringLiteral("calvix"), states);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->requests().size() > 0; }, 5000));
    cancelPauses();
    ASSERT_TRUE(QTest::qWaitFor([] { return launchedTasksRunning() == 0; }, 5000))
        << launchedTasksRunningNames().join(", ").toStdString();
    EXPECT_EQ(SignerBean::instance().errorCode, "");
    EXPECT_NE(GlobalSigningState::instance().processStatus, ProcessStateType::failure);
    EXPECT_FALSE(logged("FINISH.ERROR")) << lines.join('\n').toStdString();
    EXPECT_FALSE(logged("SEVERE")) << lines.join('\n').toStdString();
    bloc->close();
    sim->clearFaults();
}

// A refused account, or a success that names no account (refused by the client, with its own code): the
// chain goes on with nothing of it bound.
TEST_F(LoadingChainTest, ARefusedAccountIsNoFailure) {
    const std::pair<Json, QString> refusals[] = {
        {{{"errorCode", "A.ACCOUNT.DOWN"}}, "|RES.KO: A.ACCOUNT.DOWN|"},
        {{{"body", R"({"success":true})"}}, "|RES.KO: ACCOUNT.NO.IDENTITY|the account answer names no user"},
    };
    for (const auto& [fault, refused] : refusals) {
        Json rule = fault;
        rule["path"] = kAccountPath.toStdString();
        rule["times"] = 1;
        sim->fault(rule);
        lines.clear();
        const Run run = load("LC-QES-1");
        EXPECT_EQ(run.lastState, "ProcessInitializedState") << refused.toStdString();
        EXPECT_TRUE(logged("CLX.CLIENT.ACCOUNT.GET |calvix|giulia.verdi|")) << refused.toStdString();
        EXPECT_TRUE(logged(refused)) << refused.toStdString();
        // The names then come from the case's recipient; nothing of the account is bound.
        EXPECT_EQ(SignerBean::instance().givenName, "Giulia");
        EXPECT_TRUE(SignerBean::instance().token.device.isEmpty()) << refused.toStdString();
    }
}

TEST_F(LoadingChainTest, ChainStopsAtAnUnknownCodeOrAnInvalidToken) {
    // An unknown launch code: the platform refuses the exchange.
    Run run = load("LC-NONE");
    EXPECT_EQ(run.lastState, "ProcessFailedState");
    EXPECT_EQ(SignerBean::instance().errorCode, "A.OAUTH2.CODE");
    EXPECT_EQ(run.paths.last(), kTokenPath);

    // A launch code of only blanks never reaches the platform's exchange.
    run = load(" ");
    EXPECT_EQ(run.lastState, "ProcessFailedState");
    EXPECT_EQ(SignerBean::instance().errorCode, "PARAMS.CODE.EMPTY");
    EXPECT_EQ(run.paths, QStringList{kBrandPath});

    // A token without actor: the validation's code, and no account is asked. The failure is told in
    // the brand's language (Italian), whatever language the program started in.
    ASSERT_TRUE(test::runTask(LocaleService::instance().change(LanguageTypes::english)));
    sim->fault({{"path", kTokenPath.toStdString()},
                {"times", 1},
                {"body", R"({"success": true, "token": {"access_token": "AT-X", "info": {"roleCode": "SIGNER",
                            "processId": "case-qes-1", "actionCode": "SIGN"}}})"}});
    run = load("LC-QES-1");
    EXPECT_EQ(run.lastState, "ProcessFailedState");
    EXPECT_EQ(SignerBean::instance().errorCode, "TOKEN.ACTOR.EMPTY");
    EXPECT_EQ(run.paths.last(), kTokenPath);
    EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::italiano);
    EXPECT_EQ(LocaleService::translate("v3.error.TOKEN.ACTOR.EMPTY"), "L'accesso non indica l'utente.");
}

}  // namespace
