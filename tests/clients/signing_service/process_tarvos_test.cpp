// The process interface's remote signing client against the simulator: discovery, login loop, and the
// signature session opened and closed on the remote signing service.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

#include "clients/signing_service/process/tarvos_client.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/process/tarvos_repository.h"
#include "clients/transport/rest_api_client.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"
#include "core/utils/platform_information.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "support/fake_clock.h"
#include "support/raw_http_server.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;
using Json = nlohmann::ordered_json;

namespace {

// Runs the repository and the client against a simulator process, and against a raw server where
// an answer must be malformed or of an exact size. SetUp points the program at the simulator and
// fills the signer bean. Tests that use the configured services run discovery first, since it
// fills the list the login loop walks and sets the current client that sessions use. Log lines
// gather throughout, and TearDown searches them for secrets.
const QString kPassword = QStringLiteral("Rossi.Test.2026");

class ProcessTarvosTest : public test::ServicesTest {
protected:
    // One process serves the whole suite, so its faults, recorded requests and services carry over
    // from test to test unless SetUp resets them.
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_tarvos")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        // Listening starts before the program is pointed at the simulator, so the lines logged
        // from there on are searched in TearDown too.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        PlatformInformation::init();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v3");
        // A leftover fault would answer a call of the next test, and leftover requests would upset
        // the tests that count them or read them by index.
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({"A", "B", "C"});
        test::pointProgramAt(sim->base(), assets.path());
        bean().actorId = QStringLiteral("mario.rossi");
        bean().password = kPassword;
    }

    void TearDown() override {
        // The search covers what is in the list at the end; lines a test has cleared are not
        // looked at.
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
            // A test adds its own secrets to the list. Add one only once it has a value: an empty
            // text is contained in every line and would fail them all.
            for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
        experience = QStringLiteral("v2");
        // The variable belongs to the process and outlives the test, while the temporary assets
        // directory is deleted with the fixture.
        qunsetenv("VELMORA_ASSETS_DIR");
        ServicesTest::TearDown();
    }

    static SignerBean& bean() { return SignerBean::instance(); }
    TarvosConfig& config() { return TarvosConfig::instance(); }
    // Codes come out in list order, so comparing them also shows a changed order or a service
    // added twice.
    QStringList enabledCodes() {
        QStringList codes;
        for (const auto& e : config().enabledClients) codes << e->code();
        return codes;
    }

    static test::SimulatorProcess* sim;
    QTemporaryDir assets;
    QStringList lines;
    QStringList secrets;
};

test::SimulatorProcess* ProcessTarvosTest::sim = nullptr;

TEST_F(ProcessTarvosTest, DiscoverySendsThreeTextsAndMakesTheFirstServiceCurrent) {
    test::runToEnd(TarvosRepository().discovery());
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["body"].dump(), R"({"version":"1.0","revision":"1.0.0.1","experience":"v3"})");
    EXPECT_EQ(enabledCodes(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(config().tarvosClient->code(), "A");
    EXPECT_EQ(config().verifyClient->code(), "verify");

    // Announced again: nothing added. An empty list empties the available endpoints only.
    sim->setServices({"B"});
    test::runToEnd(TarvosRepository().discovery());
    // The enabled list only grows here: B is already in it, and A and C stay though they were not
    // announced. The current client does move, to the first service of the new announcement.
    EXPECT_EQ(enabledCodes(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(config().tarvosClient->code(), "B");
    sim->post("/_sim/services", Json::array());
    // Cleared so that the single match expected below can come only from the discovery with the
    // empty list.
    lines.clear();
    test::runToEnd(TarvosRepository().discovery());
    EXPECT_TRUE(config().availableClients.empty());
    EXPECT_EQ(enabledCodes(), QStringList({"A", "B", "C"}));
    // With nothing announced there is no new first service, so B stays current.
    EXPECT_EQ(config().tarvosClient->code(), "B");
    EXPECT_EQ(lines.filter("DISCOVERY: |USED.N: 3|A|B|C|DISCOVERY.N: 0|EXC.EXC: ").size(), 1);
}

TEST_F(ProcessTarvosTest, FailedDiscoveryUsesTheDefaultService) {
    test::FakeClock clock;
    clock.install();
    sim->fault({{"path", "/v1/sign/authentication/discovery"}, {"delayMs", 7000}, {"times", 1}});
    // The timer is set before the call because runToEnd blocks, and it fires within that nested
    // event loop. After 200 real milliseconds the fake clock jumps 5000, which ends the call by
    // its time-out long before the simulator's 7000 ms delay is over.
    QTimer::singleShot(200, [&] { clock.advance(5000); });
    test::runToEnd(TarvosRepository().discovery());
    // No earlier discovery has filled the list in this test, so the default service is its only
    // entry, and its address is the simulator's base without a service path.
    EXPECT_EQ(enabledCodes(), QStringList({"TARVOS"}));
    EXPECT_EQ(config().tarvosClient->uri(), sim->base());
    const auto posts = lines.filter("POST.CALL: " + sim->base() + "/v1/sign/authentication/discovery");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].contains("|EXC.TIO:5|MILLS:5000   -   REQ:")) << posts[0].toStdString();
    // The failed call's line and the discovery's own.
    EXPECT_EQ(lines.filter(QRegularExpression("^SEVERE ")).size(), 2);
    EXPECT_EQ(lines.filter(QRegularExpression("^SEVERE .*TARVOS.DISCOVERY \\|EXC.ZQT: C001-Timeout2")).size(),
              1);
}

TEST_F(ProcessTarvosTest, LoginLoopKeepsTheFirstFailureAndStopsOnAStopCode) {
    test::runToEnd(TarvosRepository().discovery());
    sim->fault({{"path", "/svc/A/v1/sign/signature/getSigner"}, {"errorCode", "010"}});
    sim->fault({{"path", "/svc/B/v1/sign/signature/getSigner"}, {"errorCode", "019"}});
    // Drops the discovery's own request, so the count below covers login calls only.
    sim->clearRequests();
    const auto answer = test::runToEnd(TarvosRepository().loginAvailable(&bean()));
    // A's code 010 lets the loop go on, while B's 019 ends it. The answer returned is B's, and B
    // stays the current client.
    EXPECT_EQ(answer.errorCode, "019");
    EXPECT_EQ(config().tarvosClient->code(), "B");
    EXPECT_EQ(sim->requests().size(), 2u);  // C was never asked

    sim->clearFaults();
    // Without the faults, A accepts the login, as the log line shows, although the failed login
    // had left B current.
    const auto success = test::runToEnd(TarvosRepository().loginAvailable(&bean()));
    EXPECT_TRUE(success.success);
    EXPECT_EQ(success.userId, "mario.rossi");
    EXPECT_EQ(success.customerCode, "SIM001");
    EXPECT_EQ(lines.filter("|SETTINGS.DEFAULT|LOGGON: A|").size(), 1);

    // With no service to ask, the loop returns the placeholder. Its elapsed of -1 and missing
    // error code tell it from a refusal.
    config().enabledClients.clear();
    const auto placeholder = test::runToEnd(TarvosRepository().loginAvailable(&bean()));
    EXPECT_FALSE(placeholder.success);
    EXPECT_EQ(placeholder.elapsed, -1);
    EXPECT_FALSE(placeholder.errorCode);
}

TEST_F(ProcessTarvosTest, SessionOpensAndClosesOnTheRemoteSigningService) {
    test::runToEnd(TarvosRepository().discovery());
    // The simulator sends the code when asked through its remote signing path.
    sim->post("/svc/A/v1/sign/authentication/sendMeOTP",
              {{"AccountCredentials", {{"userid", "mario.rossi"}, {"password", kPassword.toStdString()}}},
               {"label", "ABC"}});
    // The code exists only after the request above, so it is read back from the simulator and must
    // be in the bean before the session is opened.
    bean().signaturePassword = sim->lastOtp("mario.rossi");
    // Registered before the opening, so that TearDown also searches the lines of that call for it.
    secrets << bean().signaturePassword;
    // Leaves the open and the close as the only recorded requests, at indexes 0 and 1.
    sim->clearRequests();
    const auto opened = test::runToEnd(TarvosClient::instance().openSession(&bean()));
    ASSERT_TRUE(opened.success);
    ASSERT_TRUE(opened.sessionId);
    EXPECT_EQ(
        lines.filter("TARVOS.OPEN.SESSION mario.rossi|" + sim->serviceUri("A") + "|RES.OK|MILLS:").size(), 1);
    // closeSession is given just the bean, so the id must be stored there first.
    bean().session.sessionId = *opened.sessionId;
    const auto closed = test::runToEnd(TarvosClient::instance().closeSession(&bean()));
    EXPECT_TRUE(closed.success);
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0]["body"].dump(),
        R"({"AccountCredentials":{"userid":"mario.rossi","password":"********","signaturePassword":"********",)"
        R"("version":"1.0","revision":"1.0.0.1","experience":"v3"}})");
    // The simulator closes only a session it opened, so the close's success shows the id went; its record
    // of the request masks the id like every session secret.
    EXPECT_EQ(requests[1]["body"]["sessionId"], "********");
    // The close sends five credential keys against the six of the open above.
    EXPECT_EQ(requests[1]["body"]["AccountCredentials"].size(), 5u);

    // A wrong code: the refusal, traced with the masked request description.
    bean().signaturePassword = "000000";
    // A refusal comes back as a failed answer with the service's code, not as an exception.
    const auto refused = test::runToEnd(TarvosClient::instance().openSession(&bean()));
    EXPECT_EQ(refused.errorCode, "019");
    EXPECT_EQ(
        lines
            .filter("   -   REQ:mario.rossi - ******** - ********   -   RES:FAILED 019 - Wrong one-time code")
            .size(),
        1)
        << lines.join('\n').toStdString();
}

TEST_F(ProcessTarvosTest, SessionTimeOutAndUnreadableAnswersGiveFailedAnswers) {
    test::runToEnd(TarvosRepository().discovery());
    test::FakeClock clock;
    clock.install();
    sim->fault(
        {{"path", "/svc/A/v1/sign/authentication/openSignatureSession"}, {"delayMs", 7000}, {"times", 1}});
    // The fake clock again ends the call after about 200 real milliseconds, by jumping the 5000 of
    // the time-out.
    QTimer::singleShot(200, [&] { clock.advance(5000); });
    const auto timedOut = test::runToEnd(TarvosClient::instance().openSession(&bean()));
    EXPECT_FALSE(timedOut.success);
    // The time-out is turned into a failed answer as well, so a caller has to look at success and
    // the code.
    EXPECT_EQ(timedOut.errorCode, "C001");
    EXPECT_EQ(timedOut.errorMessage, "Timeout2");

    test::RawHttpServer server;
    // The status is 200 and the headers are in order, so only the body can cause the failure. The
    // server lives in the test's thread and gets to answer because runToEnd keeps the event loop
    // going.
    server.handler = [](const test::RawRequest&) { return test::RawReply::json(200, "OK", "not json"); };
    // The endpoint is built directly and passed in, so the call goes to the raw server, not to the
    // discovered service.
    const auto unreadable = test::runToEnd(
        TarvosClient::instance().getSigner(config().makeEndpoint(server.base(), "RAW"), &bean()));
    EXPECT_FALSE(unreadable.success);
    EXPECT_EQ(unreadable.errorCode, "C002");
    EXPECT_FALSE(unreadable.errorMessage->isEmpty());
}

// The login reads an account whose settings are the largest the program lets a person save; one byte
// more is refused, as any answer past its cap.
TEST_F(ProcessTarvosTest, LoginReadsAnAccountWithTheLargestSettings) {
    // The call's time-out runs on the program's clock, which stands still here: a sanitizer build on a
    // busy machine may take longer than the time-out to parse the answer, which is not what this test is
    // about.
    test::FakeClock clock;
    clock.install();
    test::RawHttpServer server;
    qint64 size = 0;
    // The handler holds size by reference and reads it at each request, so a new value between two
    // calls changes the next answer without a new server.
    server.handler = [&](const test::RawRequest&) {
        return test::RawReply::json(
            200, "OK", test::paddedJson(size, R"({"userId":"mario.rossi","settingsB64":")", R"("})"));
    };
    const auto endpoint = config().makeEndpoint(server.base(), "RAW");
    // An answer of exactly the cap must still be read; the limit itself is allowed.
    size = AnswerLimits::kAccount;
    const auto read = test::runToEnd(TarvosClient::instance().getSigner(endpoint, &bean()));
    EXPECT_TRUE(read.success);
    EXPECT_GT(read.settingsB64.size(), SettingsLimits::kMaxText);
    size = AnswerLimits::kAccount + 1;
    const auto refused = test::runToEnd(TarvosClient::instance().getSigner(endpoint, &bean()));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.errorCode, "C002");
    // C002 is also the code for an answer that is not JSON, so the message is what tells an
    // oversized one apart.
    EXPECT_EQ(refused.errorMessage, "ANSWER.TOO.LARGE");
}

}  // namespace
