// The standalone remote signing client against the simulator (and, for answer shapes the simulator never
// sends, against a scripted server): request bodies, answers, failures, time-outs, the one-time-code
// bookkeeping and the remote signature, which is checked with openssl.
#include "clients/signing_service/standalone/tarvos_client.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <array>

#include "clients/transport/rest_api_client.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/utils/coded_exception.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "support/fake_clock.h"
#include "support/raw_http_server.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "support/throttling_proxy.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");

class TarvosClientTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("tarvos_client")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v2");
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({QStringLiteral("TARVOS")});
        test::pointProgramAt(sim->base(), assets.path(),
                             QStringLiteral("oauth2.realm=velmora\noauth2.clientid=desktop-app\n"));
        auto& config = TarvosConfig::instance();
        config.tarvosClient = config.makeEndpoint(sim->base(), QStringLiteral("TARVOS"));
        signer().userid = kUser;
        signer().password = kPassword;
        secrets << kPassword;
    }

    void TearDown() override {
        // No secret the simulator received ever reaches a log line.
        for (const QString& secret : secrets) {
            if (secret.isEmpty()) continue;
            for (const QString& line : lines) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
        qunsetenv("VELMORA_ASSETS_DIR");
        ServicesTest::TearDown();
    }

    static Signer& signer() { return Signer::instance(); }
    TarvosClient& client() { return TarvosClient::instance(); }

    // The recorded body of the last request to `path`.
    static Json lastBody(const QString& path) {
        const Json requests = sim->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (QString::fromStdString((*it)["path"].get<std::string>()) == path) return (*it)["body"];
        return Json();
    }

    QStringList linesWith(const QString& text, const QString& level = QString()) const {
        QStringList found;
        for (const QString& line : lines)
            if (line.contains(text) && (level.isEmpty() || line.startsWith(level))) found << line;
        return found;
    }

    // Opens a signature session with a code the simulator sent.
    void openSession() {
        test::runToEnd(client().sendOTP(&signer()));
        signer().otp = sim->lastOtp(kUser);
        secrets << signer().otp;
        const auto opened = test::runToEnd(client().openSession(&signer()));
        ASSERT_TRUE(opened.isSuccess());
        signer().session.sessionId = *opened.sessionId;
    }

    static test::SimulatorProcess* sim;
    QTemporaryDir assets;
    QStringList lines;
    QStringList secrets;
};

test::SimulatorProcess* TarvosClientTest::sim = nullptr;

TEST_F(TarvosClientTest, DiscoverySendsItsFiveTextsAndReadsTheServices) {
    const auto answer = test::runToEnd(client().discovery());
    EXPECT_EQ(
        lastBody("/v1/sign/authentication/discovery").dump(),
        R"({"realm":"velmora","clientId":"desktop-app","version":"1.0","revision":"1.0.0.1","experience":"v2"})");
    EXPECT_TRUE(answer.isSuccess());
    ASSERT_EQ(answer.services.size(), 1u);
    EXPECT_EQ(answer.services[0].code, "TARVOS");
    EXPECT_EQ(answer.services[0].uri, sim->base());
    EXPECT_EQ(answer.entraIdApp.scope, "openid profile");
}

TEST_F(TarvosClientTest, DiscoveryFallsBackToTheDefaultServiceWithASevereLine) {
    quint16 closed;
    {
        test::RawHttpServer gone;
        closed = gone.port();
    }
    test::pointProgramAt(QStringLiteral("http://127.0.0.1:%1").arg(closed), assets.path());
    lines.clear();
    const auto answer = test::runToEnd(client().discovery());
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.elapsed, 0);
    ASSERT_EQ(answer.services.size(), 1u);
    EXPECT_EQ(answer.services[0].code, "TARVOS");
    EXPECT_EQ(answer.services[0].uri, QStringLiteral("http://127.0.0.1:%1").arg(closed));
    EXPECT_EQ(answer.entraIdApp.authority, EntraIdApp::kDefaultAuthority);
    // The transport's line of the failed call, and the discovery's own.
    EXPECT_EQ(linesWith("", "SEVERE").size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(linesWith("TARVOS.DISCOVERY |EXC.ZQT: C002-NO.RESPONSE|MILLS:", "SEVERE").size(), 1);

    // An answer whose sign-in part lacks a key is replaced as a whole.
    test::RawHttpServer server;
    server.handler = [](const test::RawRequest&) {
        return test::RawReply::json(200, "OK", R"({"success":true,"services":[{"code":"X","uri":"https://x"}],
            "entraIdApp":{"authority":"a","clientId":"c","scope":"s","redirectUri":"r"}})");
    };
    test::pointProgramAt(server.base(), assets.path());
    const auto fallback = test::runToEnd(client().discovery());
    EXPECT_EQ(fallback.services[0].code, "TARVOS");
}

// Every operation's body, in the service's key order, against the golden file (secrets masked by the
// simulator's request log; values that change per run replaced by placeholders).
TEST_F(TarvosClientTest, EveryOperationSendsItsExactBody) {
    const QByteArray der = test::readFile(test::fixturePath("clients/signer.der"));
    const Endpoint endpoint = TarvosConfig::instance().tarvosClient;
    test::runToEnd(client().getSigner(endpoint, &signer(), "true", "false"));
    test::runToEnd(client().setSigner(&signer(), QStringLiteral("e30=")));
    openSession();
    const QByteArray digest = QCryptographicHash::hash("content", QCryptographicHash::Sha256);
    test::runToEnd(client().signCADES(QString::fromLatin1(digest.toBase64()), true, false, true));
    test::runToEnd(client().callOTP(&signer()));
    test::runToEnd(client().closeSession(&signer()));
    test::runToEnd(client().verifyCertificate(QString::fromLatin1(der.toBase64())));
    const QString signInCode = sim->signInCode(kUser);
    secrets << signInCode;
    test::runToEnd(client().getSignerByToken(endpoint, "velmora", "desktop-app", signInCode));

    Json recorded = Json::object();
    for (const auto& request : sim->requests())
        recorded[request["path"].get<std::string>()] = request["body"];
    const QString uuid =
        QString::fromStdString(sim->get("/_sim/otp?user=mario.rossi")["uuid"].get<std::string>());
    QString text = QString::fromStdString(recorded.dump(2));
    text.replace(QString::fromLatin1(der.toBase64()), "<CERTIFICATE>")
        .replace(QString::fromLatin1(digest.toBase64()), "<DIGEST>")
        // The label is three random letters: only the whole string value is replaced, never letters
        // inside a placeholder or another value.
        .replace("\"" + signer().session.prefix + "\"", "\"<LABEL>\"")
        .replace(uuid, "<UUID>");
    test::writeFile(test::testOutputDir("tarvos_client") + "/request_bodies.json", text.toUtf8());
    const QByteArray golden = test::readFile(test::fixturePath("clients/golden/tarvos_request_bodies.json"));
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(golden).trimmed().toStdString());
}

TEST_F(TarvosClientTest, TransportFailuresBecomeFailedAnswersWithTheirCodes) {
    struct Case {
        const char* name;
        Json fault;
        QString message;
    };
    const std::vector<Case> cases = {
        {"server error", {{"httpStatus", 500}}, "Internal Server Error"},
        {"unauthorized", {{"httpStatus", 401}}, "Unauthorized"},
        {"dropped", {{"drop", true}}, "NO.RESPONSE"},
        // The call is not sent again after the drop: the second attempt would have succeeded.
        {"dropped once", {{"drop", true}, {"times", 1}}, "NO.RESPONSE"},
    };
    for (const auto& c : cases) {
        sim->clearFaults();
        sim->clearRequests();
        Json fault = c.fault;
        fault["path"] = "/v1/sign/signature/setSigner";
        sim->fault(fault);
        lines.clear();
        const auto answer = test::runToEnd(client().setSigner(&signer(), "e30="));
        EXPECT_FALSE(answer.isSuccess()) << c.name;
        EXPECT_EQ(answer.elapsed, 0) << c.name;
        EXPECT_EQ(answer.errorCode, "C002") << c.name;
        EXPECT_EQ(answer.errorMessage, c.message) << c.name;
        const auto traces = linesWith("TARVOS.SET.SIGNER ", "SEVERE");
        ASSERT_EQ(traces.size(), 1) << c.name;
        EXPECT_TRUE(traces[0].contains("|EXC.ZQT: C002-" + c.message + "|MILLS:")) << traces[0].toStdString();
        const auto posts = linesWith("POST: " + sim->base() + "/v1/sign/signature/setSigner", "SEVERE");
        ASSERT_EQ(posts.size(), 1) << c.name;
        EXPECT_TRUE(posts[0].contains("|FAILED|EXC.ZQT: C002-" + c.message)) << posts[0].toStdString();
        EXPECT_TRUE(posts[0].contains(R"("password":"********")")) << posts[0].toStdString();
        EXPECT_EQ(sim->requests().size(), 1u) << c.name;
    }

    // Nobody listening.
    quint16 closed;
    {
        test::RawHttpServer gone;
        closed = gone.port();
    }
    TarvosConfig::instance().tarvosClient =
        TarvosConfig::instance().makeEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(closed), "DOWN");
    const auto down = test::runToEnd(client().openSession(&signer()));
    EXPECT_EQ(down.errorCode, "C002");
    EXPECT_EQ(down.errorMessage, "NO.RESPONSE");
}

// A save whose answer is lost after its request went out whole may have been stored: the account's settings
// are read back from the same service, and what it holds is what the save reports (the save replaces the
// whole document). A save the service answered, or one that never went out whole, is not read back.
TEST_F(TarvosClientTest, ASaveWhoseAnswerIsLostReportsWhatTheServiceHolds) {
    using Held = TarvosClient::SettingsSave::Held;
    const auto documentText = [](const QString& lang) {
        const Json document = {{"lang", lang.toStdString()}, {"customerCode", "SIM"}, {"dash", nullptr}};
        return QString::fromLatin1(QByteArray::fromStdString(document.dump()).toBase64());
    };
    // The language of the document the service holds.
    const auto heldLang = [&] {
        const auto account =
            test::runToEnd(client().getSigner(TarvosConfig::instance().tarvosClient, &signer(),
                                              QStringLiteral("false"), QStringLiteral("true")));
        const OrderedJson held = GlobalSettings::decodeServerDocument(account.settingsB64, nullptr);
        return QString::fromStdString(held.value("lang", std::string()));
    };
    const Json setSigner = {{"path", "/v1/sign/signature/setSigner"}, {"times", 1}};
    const auto with = [](Json fault, const Json& more) {
        for (const auto& [key, value] : more.items()) fault[key] = value;
        return fault;
    };
    struct Case {
        const char* name;
        std::vector<Json> faults;
        Held held;
        bool readBack;
        QString code;  // of the answer; "" for a saved one
        bool stored;
    };
    const std::vector<Case> cases = {
        {"answered: saved", {}, Held::saved, false, "", true},
        {"refused: not saved",
         {with(setSigner, {{"errorCode", "009"}})},
         Held::notSaved,
         false,
         "009",
         false},
        {"stored, the connection dropped before the answer",
         {with(setSigner, {{"drop", true}})},
         Held::saved,
         true,
         "",
         true},
        // The read-back shows the older copy: the save may still be on its way (a hop that still
        // forwards it), so it is not told as not saved.
        {"not stored, the connection dropped",
         {with(setSigner, {{"httpStatus", 502}, {"drop", true}})},
         Held::unknown,
         true,
         "C002",
         false},
        {"stored, the answer later than the time-out",
         {with(setSigner, {{"delayMs", 60000}})},
         Held::saved,
         true,
         "",
         true},
        {"the settings could not be read back",
         {with(setSigner, {{"drop", true}}),
          {{"path", "/v1/sign/signature/getSigner"}, {"httpStatus", 500}, {"times", 1}}},
         Held::unknown,
         true,
         "C002",
         true},
        {"the read-back answers success without settings",
         {with(setSigner, {{"httpStatus", 502}, {"drop", true}}),
          {{"path", "/v1/sign/signature/getSigner"},
           {"body", R"({"success":true,"userId":"mario.rossi"})"},
           {"times", 1}}},
         Held::unknown,
         true,
         "C002",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        ASSERT_TRUE(test::runToEnd(client().setSigner(&signer(), documentText(QStringLiteral("before"))))
                        .isSuccess());
        for (const Json& fault : c.faults) sim->fault(fault);
        lines.clear();
        const auto save =
            test::runToEnd(client().saveSettings(&signer(), documentText(QStringLiteral("after"))));
        EXPECT_EQ(save.held, c.held);
        EXPECT_EQ(save.readBack, c.readBack);
        EXPECT_EQ(save.answer.isSuccess(), c.held == Held::saved);
        EXPECT_EQ(save.answer.errorCode.value_or(QString()), c.code);
        sim->clearFaults();
        EXPECT_EQ(heldLang(), c.stored ? "after" : "before");
        EXPECT_EQ(linesWith("TARVOS.SET.SIGNER.SETTLE ").size(), c.readBack ? 1 : 0);
    }

    // Nobody listening: the request never went out, so nothing is read back.
    quint16 closed;
    {
        test::RawHttpServer gone;
        closed = gone.port();
    }
    TarvosConfig::instance().tarvosClient =
        TarvosConfig::instance().makeEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(closed), "DOWN");
    const auto down = test::runToEnd(client().saveSettings(&signer(), documentText(QStringLiteral("after"))));
    EXPECT_EQ(down.held, Held::notSaved);
    EXPECT_FALSE(down.readBack);
    EXPECT_EQ(down.answer.errorMessage, "NO.RESPONSE");
}

// A save over a link slower than the slowest one served (10 KiB/s) goes on while the link takes its bytes:
// they are counted as the link takes them, not as the program hands them to the system, which holds them
// long after. It ends at its ceiling told as a slow link ("C005" "SlowLink"), not as a service that does
// not answer; its request never went out whole, so the service cannot hold it and nothing is read back.
TEST_F(TarvosClientTest, ASaveOnALinkSlowerThanTheFloorIsToldAsASlowLink) {
    // The call's clock runs ten times as fast as the hop's: a second of it every 100 ms, while the hop
    // takes 100 KiB a second, so the link is 10 KiB/s on the call's clock.
    test::FakeClock clock;
    clock.install();
    test::ThrottlingProxy slow(sim->port(), {.upBytesPerSecond = 100 * 1024});
    ASSERT_TRUE(slow.listening());
    TarvosConfig& config = TarvosConfig::instance();
    config.tarvosClient = config.makeEndpoint(slow.base(), QStringLiteral("TARVOS"));
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, [&] { clock.advance(1000); });
    seconds.start(100);
    // About 550 KB to send: nearly a minute at 10 KiB/s.
    const Json document = {{"lang", "it"}, {"customerCode", "SIM"}, {"note", std::string(400 * 1024, 'n')}};
    const QString text = QString::fromLatin1(QByteArray::fromStdString(document.dump()).toBase64());
    lines.clear();
    const qint64 began = clock.nowMs();
    const auto save = test::runToEnd(client().saveSettings(&signer(), text));
    const qint64 took = clock.nowMs() - began;
    seconds.stop();
    EXPECT_EQ(save.held, TarvosClient::SettingsSave::Held::notSaved);
    EXPECT_FALSE(save.readBack);
    EXPECT_EQ(save.answer.errorCode.value_or(QString()), "C005");
    EXPECT_EQ(save.answer.errorMessage.value_or(QString()), "SlowLink");
    EXPECT_EQ(linesWith("|SLOW.LINK").size(), 1);
    // Past the 5 s of silence a call is given, up to the time its bytes take at the floor (128 KiB/s).
    EXPECT_GT(took, 12000);
    EXPECT_LT(took, 25000);
}

// An account whose answer keeps coming, but too slowly to arrive by the call's ceiling, is told as a slow
// link ("C005" "SlowLink"), not as a service that does not answer; one whose answer stops is a time-out.
TEST_F(TarvosClientTest, AnAccountOnALinkTooSlowForItsCeilingIsToldAsASlowLink) {
    struct Case {
        const char* name;
        int trickleMs;  // a byte of the answer every this many milliseconds; 0: nothing after the head
        QString code;
        QString message;
    };
    const std::vector<Case> cases = {
        {"the answer keeps coming", 5, "C005", "SlowLink"},
        {"the answer stops", 0, "C001", "Timeout2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        clock.install();
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) {
            test::RawReply reply = test::RawReply::stream(-1, false);
            reply.trickleMs = c.trickleMs;
            if (c.trickleMs == 0) {
                reply.streamBytes = 0;
                reply.keepOpen = true;
            }
            return reply;
        };
        // A second of the call's clock every 20 ms: bytes trickle in each of them.
        QTimer seconds;
        QObject::connect(&seconds, &QTimer::timeout, [&] { clock.advance(1000); });
        seconds.start(20);
        const Endpoint endpoint =
            TarvosConfig::instance().makeEndpoint(server.base(), QStringLiteral("SLOW"));
        lines.clear();
        const auto answer = test::runToEnd(
            client().getSigner(endpoint, &signer(), QStringLiteral("true"), QStringLiteral("true")));
        seconds.stop();
        EXPECT_FALSE(answer.isSuccess());
        EXPECT_EQ(answer.errorCode, c.code);
        EXPECT_EQ(answer.errorMessage, c.message);
        EXPECT_EQ(linesWith("|SLOW.LINK").size(), c.code == "C005" ? 1 : 0);
    }
}

// The simulator answers a control request it cannot read with 400 and the reason, and goes on; its request
// log holds each request's headers with the Authorization masked.
TEST_F(TarvosClientTest, SimulatorRefusesUnreadableControlRequestsAndLogsHeaders) {
    const std::vector<std::pair<Json, std::string>> bad = {
        {{{"path", "*"}, {"httpStatus", "500"}}, "'httpStatus' must be an integer"},
        {{{"path", "*"}, {"delayMs", 1.5}}, "'delayMs' must be an integer"},
        {{{"path", "*"}, {"drop", "yes"}}, "'drop' must be a boolean"},
        {{{"path", 7}}, "'path' must be a text"},
        {{{"path", "*"}, {"httpStatus", 1000}}, "'httpStatus' is out of range"},
        {{{"path", "*"}, {"times", 18446744073709551615u}}, "'times' is out of range"},
        {Json::array({1}), "the fault must be a JSON object"},
    };
    for (const auto& [fault, reason] : bad) {
        const Json answer = sim->post("/_sim/fault", fault);
        EXPECT_EQ(answer.value("code", ""), "BAD.REQUEST") << fault.dump();
        EXPECT_EQ(answer.value("reason", ""), reason) << fault.dump();
    }
    EXPECT_EQ(sim->get("/_sim/health").value("ok", false), true);
    // No fault was kept: calls succeed.
    sim->clearRequests();
    RestApiClient direct(sim->base());
    direct.setTokens({QStringLiteral("BEARER-SECRET-1"), QString()});
    secrets << QStringLiteral("BEARER-SECRET-1");
    const auto result =
        test::runToEnd(direct.post("/v1/sign/signature/getSigner", "{}", std::chrono::seconds(5)));
    EXPECT_EQ(result.statusCode, 200);
    const Json logged = sim->requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["headers"].value("Authorization", ""), "********");
    EXPECT_EQ(logged[0]["headers"].value("Content-Type", ""), "application/json");
    EXPECT_EQ(logged.dump().find("BEARER-SECRET-1"), std::string::npos);
}

TEST_F(TarvosClientTest, SlowServiceTimesOutWithC001AfterFiveSeconds) {
    test::FakeClock clock;
    clock.install();
    sim->fault({{"path", "/v1/sign/signature/getSigner"}, {"delayMs", 7000}, {"times", 1}});
    // Five seconds of the program's clock pass while the simulator still waits.
    QTimer::singleShot(200, [&] { clock.advance(5000); });
    const auto answer =
        test::runToEnd(client().getSigner(TarvosConfig::instance().tarvosClient, &signer(), "true", "true"));
    EXPECT_EQ(answer.errorCode, "C001");
    EXPECT_EQ(answer.errorMessage, "Timeout2");
    const auto posts = linesWith("POST: " + sim->base() + "/v1/sign/signature/getSigner", "SEVERE");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].contains("|EXC.TIO:5|MILLS:5000|")) << posts[0].toStdString();
    EXPECT_TRUE(posts[0].endsWith("|NULL")) << posts[0].toStdString();
    EXPECT_EQ(linesWith("TARVOS.GET.SIGNER ").size(), 1);
}

TEST_F(TarvosClientTest, RemoteSignatureIsARealCmsOverTheDigestAndRefusalsRaise) {
    openSession();
    const QByteArray content = "the document's bytes";
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    const QByteArray cms =
        test::runToEnd(client().signCADES(QString::fromLatin1(digest.toBase64()), false, false, true));
    const QString out = test::testOutputDir("tarvos_client");
    test::writeFile(out + "/content.bin", content);
    test::writeFile(out + "/signature.p7s", cms);
    QProcess openssl;
    openssl.start("openssl",
                  {"cms", "-verify", "-inform", "DER", "-in", out + "/signature.p7s", "-binary", "-content",
                   out + "/content.bin", "-CAfile", sim->stateFolder() + "/ca/ca.cert.pem", "-purpose", "any",
                   "-out", out + "/verified.bin"});
    ASSERT_TRUE(openssl.waitForFinished(20000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    // A refusal with its code: AuthenticationException, traced "|EXC.AUE: ".
    sim->fault({{"path", "/v1/sign/signature/signCADES"},
                {"errorCode", "019"},
                {"errorMessage", "Wrong code"},
                {"times", 1}});
    try {
        test::runToEnd(client().signCADES(QString::fromLatin1(digest.toBase64()), false, false, true));
        ADD_FAILURE() << "no refusal";
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.code(), "019");
        EXPECT_EQ(e.message(), "Wrong code");
    }
    EXPECT_EQ(linesWith("TARVOS.SIGN.CADES |RES.KO: 019|Wrong code|EXC.AUE: 019-Wrong code|MILLS:", "SEVERE")
                  .size(),
              1);

    // A transport failure: TarvosException.
    sim->fault({{"path", "/v1/sign/signature/signCADES"}, {"httpStatus", 500}, {"times", 1}});
    try {
        test::runToEnd(client().signCADES(QString::fromLatin1(digest.toBase64()), false, false, true));
        ADD_FAILURE() << "no failure";
    } catch (const TarvosException& e) {
        EXPECT_EQ(e.code(), "C002");
        EXPECT_EQ(e.message(), "Internal Server Error");
    }
}

TEST_F(TarvosClientTest, SendOtpRecordsTheCodesUuidAndLabelUnlessTheCallFailed) {
    const auto sent = test::runToEnd(client().sendOTP(&signer()));
    ASSERT_TRUE(sent.isSuccess());
    const Json otp = sim->get("/_sim/otp?user=mario.rossi");
    secrets << QString::fromStdString(otp["code"].get<std::string>());
    EXPECT_EQ(signer().session.uuid, QString::fromStdString(otp["uuid"].get<std::string>()));
    EXPECT_EQ(signer().session.prefix, QString::fromStdString(otp["label"].get<std::string>()));
    EXPECT_TRUE(QRegularExpression("^[A-Z]{3}$").match(signer().session.prefix).hasMatch());
    EXPECT_TRUE(sim->console().contains(" mario.rossi " + signer().session.prefix + " "));

    // A call failure leaves the session as it was.
    const QString uuid = signer().session.uuid;
    sim->fault({{"path", "/v1/sign/authentication/sendMeOTP"}, {"httpStatus", 503}, {"times", 1}});
    test::runToEnd(client().sendOTP(&signer()));
    EXPECT_EQ(signer().session.uuid, uuid);

    // A refusal clears uuid and label.
    sim->fault({{"path", "/v1/sign/authentication/sendMeOTP"}, {"errorCode", "010"}, {"times", 1}});
    const auto refused = test::runToEnd(client().sendOTP(&signer()));
    EXPECT_EQ(refused.errorCode, "010");
    EXPECT_EQ(signer().session.uuid, "");
    EXPECT_EQ(signer().session.prefix, "");
}

TEST_F(TarvosClientTest, BothLoginsNeedTheServicesYesAndAUser) {
    const QString code = sim->signInCode(kUser);
    secrets << code;
    const Endpoint endpoint = TarvosConfig::instance().tarvosClient;
    const auto answer = test::runToEnd(client().getSignerByToken(endpoint, "velmora", "desktop-app", code));
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.userId, kUser);
    // The code is one use only: the service refuses it now and its code is passed on.
    const auto again = test::runToEnd(client().getSignerByToken(endpoint, "velmora", "desktop-app", code));
    EXPECT_FALSE(again.isSuccess());
    EXPECT_EQ(again.errorCode, "010");

    // Both logins log in only an account the service names: the password login (getSigner) as the
    // organisation one. The code each refusal carries ("" none); a success carries none.
    struct Case {
        const char* body;
        bool success;
        const char* byPassword;
        const char* byToken;
    };
    const Case cases[] = {
        {R"({"success":false,"userId":"u"})", false, "", "000"},
        {R"({"success":false,"errorCode":"027","errorMessage":"blocked"})", false, "027", "027"},
        {R"({"userId":"u"})", false, "", "000"},
        {R"({"success":true})", false, "ACCOUNT.NO.IDENTITY", "000"},
        {R"({"success":true,"userId":""})", false, "ACCOUNT.NO.IDENTITY", "000"},
        {R"({"success":true,"errorCode":"E1","errorMessage":"m"})", false, "E1", "E1"},
        {R"({"success":true,"userId":"u"})", true, "", ""},
    };
    test::RawHttpServer server;
    const Endpoint raw = TarvosConfig::instance().makeEndpoint(server.base(), "RAW");
    for (const auto& c : cases) {
        server.handler = [&](const test::RawRequest&) { return test::RawReply::json(200, "OK", c.body); };
        const auto byPassword = test::runToEnd(client().getSigner(raw, &signer(), "true", "true"));
        const auto byToken =
            test::runToEnd(client().getSignerByToken(raw, "velmora", "desktop-app", "secret-code"));
        EXPECT_EQ(byPassword.isSuccess(), c.success) << c.body;
        EXPECT_EQ(byToken.isSuccess(), c.success) << c.body;
        EXPECT_EQ(byPassword.errorCode.value_or(QString()), c.byPassword) << c.body;
        EXPECT_EQ(byToken.errorCode.value_or(QString()), c.byToken) << c.body;
    }
    // The refusal of a success without an account is told in the call's trace.
    EXPECT_EQ(linesWith("TARVOS.GET.SIGNER ")
                  .filter("|RES.KO: ACCOUNT.NO.IDENTITY|the account answer names no user")
                  .size(),
              2);
    secrets << "secret-code";
}

TEST_F(TarvosClientTest, AnswerShapesTheServiceMaySend) {
    test::RawHttpServer server;
    TarvosConfig::instance().tarvosClient = TarvosConfig::instance().makeEndpoint(server.base(), "RAW");

    server.handler = [](const test::RawRequest&) {
        return test::RawReply::json(200, "OK", R"({"sessionId":"s"})");
    };
    const auto noSuccess = test::runToEnd(client().openSession(&signer()));
    EXPECT_EQ(noSuccess.success, false);
    EXPECT_EQ(noSuccess.elapsed, 0);
    EXPECT_FALSE(noSuccess.errorCode);
    EXPECT_EQ(linesWith("TARVOS.OPEN.SESSION ", "SEVERE").filter("|EXC.EXC: ").size(), 1);

    server.handler = [](const test::RawRequest&) {
        return test::RawReply::json(200, "OK", R"({"success":false,"errorCode":"019","sessionId":"s"})");
    };
    const auto refused = test::runToEnd(client().openSession(&signer()));
    EXPECT_EQ(refused.errorCode, "019");
    EXPECT_FALSE(refused.sessionId);

    server.handler = [](const test::RawRequest&) {
        return test::RawReply::json(200, "OK", R"({"success":false})");
    };
    try {
        test::runToEnd(client().signCADES("AA==", false, false, true));
        ADD_FAILURE() << "no failure";
    } catch (const TarvosException& e) {
        EXPECT_EQ(e.code(), "C002");
    }

    server.handler = [](const test::RawRequest&) { return test::RawReply::json(200, "OK", "[1]"); };
    const auto notObject = test::runToEnd(
        client().getSigner(TarvosConfig::instance().tarvosClient, &signer(), "false", "false"));
    EXPECT_FALSE(notObject.isSuccess());
    EXPECT_FALSE(notObject.errorCode);

    // No current endpoint: the signer operations fail before sending anything.
    TarvosConfig::instance().tarvosClient.reset();
    server.received.clear();
    EXPECT_THROW(test::runToEnd(client().closeSession(&signer())), TarvosException);
    EXPECT_TRUE(server.received.isEmpty());
}

// Account answers carry the user's settings: they are read up to the largest settings the program lets a
// person save and the rest of the account; one byte more is refused, as any answer past its cap.
TEST_F(TarvosClientTest, AccountAnswersAreReadUpToTheLargestSettingsAndNoFurther) {
    // The calls' time-outs run on the program's clock, which stands still here: a sanitizer build on a
    // busy machine may take longer than a time-out to parse the answer, which is not what this test is
    // about.
    test::FakeClock clock;
    clock.install();
    test::RawHttpServer server;
    const auto endpoint = TarvosConfig::instance().makeEndpoint(server.base(), "RAW");
    qint64 size = 0;
    server.handler = [&](const test::RawRequest&) {
        // As a service may write it: its slashes escaped.
        return test::RawReply::json(
            200, "OK",
            test::paddedJson(
                size, R"({"success":true,"userId":"mario.rossi","customerCode":"C\/1","settingsB64":"Zm9v\/)",
                R"("})"));
    };
    const std::vector<std::pair<const char*, std::function<QCoro::Task<TarvosGetSignerResponse>()>>> calls = {
        {"getSigner", [&] { return client().getSigner(endpoint, &signer(), "true", "true"); }},
        {"getSignerByToken",
         [&] { return client().getSignerByToken(endpoint, "velmora", "desktop-app", "c"); }},
    };
    for (const auto& [name, call] : calls) {
        for (const qint64 answerSize : {AnswerLimits::kAccount, AnswerLimits::kAccount + 1}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(answerSize));
            size = answerSize;
            const TarvosGetSignerResponse answer = test::runToEnd(call());
            if (answerSize <= AnswerLimits::kAccount) {
                EXPECT_TRUE(answer.isSuccess());
                EXPECT_EQ(answer.customerCode, "C/1");
                EXPECT_GT(answer.settingsB64.size(), SettingsLimits::kMaxText);
            } else {
                EXPECT_FALSE(answer.isSuccess());
                EXPECT_EQ(answer.errorCode, "C002");
                EXPECT_EQ(answer.errorMessage, "ANSWER.TOO.LARGE");
            }
        }
    }
}

TEST_F(TarvosClientTest, ConcurrentCallsDoNotWaitForEachOther) {
    // Each call waits 5 s at the simulator and may take 10 s: made one after the other, the second one
    // would time out.
    sim->fault({{"path", "/v1/sign/signature/verifyCertificate"}, {"delayMs", 5000}, {"times", 2}});
    const QString certificate =
        QString::fromLatin1(test::readFile(test::fixturePath("clients/signer.der")).toBase64());
    auto both = [&]() -> QCoro::Task<int> {
        auto first = client().verifyCertificate(certificate);
        auto second = client().verifyCertificate(certificate);
        const auto a = co_await std::move(first);
        const auto b = co_await std::move(second);
        co_return int(a.isSuccess()) + int(b.isSuccess());
    };
    EXPECT_EQ(test::runToEnd(both()), 2);
}

TEST(TarvosClient, OneTimeCodeLabelsAreThreeUniformLetters) {
    std::array<int, 26> counts{};
    for (int i = 0; i < 2000; ++i) {
        const QString label = TarvosClient::generateOTPPrefix();
        ASSERT_TRUE(QRegularExpression("^[A-Z]{3}$").match(label).hasMatch()) << label.toStdString();
        for (const QChar c : label) ++counts[c.unicode() - 'A'];
    }
    // 6000 letters: about 231 each; a letter far from that means a biased draw.
    for (int count : counts) {
        EXPECT_GT(count, 150);
        EXPECT_LT(count, 320);
    }
}

}  // namespace
