// Discovery, login loops, scan and pages of the standalone interface, over three simulated signing
// services.
#include "clients/signing_service/standalone/tarvos_repository.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/brand/assets.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/storage/key_value_store.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/store/shared/store_service.h"
#include "support/raw_http_server.h"
#include "support/recording_browser.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;

namespace {

const QString kRepositoryUser = QStringLiteral("mario.rossi");
const QString kRepositoryPassword = QStringLiteral("Rossi.Test.2026");

class TarvosRepositoryTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("tarvos_repository")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        PlatformInformation::init();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v2");
        shared::StoreService::instance().init();
        shared::StoreService::instance().initStorage();
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({"A", "B", "C"});
        test::pointProgramAt(sim->base(), assets.path());
        Signer::instance().userid = kRepositoryUser;
        Signer::instance().password = kRepositoryPassword;
        BrowserOpener::setForTests(&browser);
    }

    void TearDown() override {
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(kRepositoryPassword)) << line.toStdString();
            for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
        BrowserOpener::setForTests(nullptr);
        qunsetenv("VELMORA_ASSETS_DIR");
        ServicesTest::TearDown();
    }

    TarvosConfig& config() { return TarvosConfig::instance(); }

    QStringList enabledCodes() {
        QStringList codes;
        for (const auto& e : config().enabledClients) codes << e->code();
        return codes;
    }

    // The services (by code) that got a get-signer request, in order, with their "perm" switch.
    QStringList askedServices() {
        QStringList asked;
        for (const auto& r : sim->requests())
            if (QString::fromStdString(r["path"].get<std::string>()).endsWith("/v1/sign/signature/getSigner"))
                asked << QString::fromStdString(r["service"].get<std::string>()) + ":" +
                             QString::fromStdString(r["body"]["SignerRequest"]["perm"].get<std::string>());
        return asked;
    }

    void refuse(const QString& service, const QString& code) {
        sim->fault({{"path", ("/svc/" + service + "/v1/sign/signature/getSigner").toStdString()},
                    {"errorCode", code.toStdString()},
                    {"errorMessage", "refused by " + service.toStdString()}});
    }

    QStringList linesWith(const QString& text) const { return lines.filter(text); }

    static test::SimulatorProcess* sim;
    test::TempHome home;
    QTemporaryDir assets;
    test::RecordingBrowser browser;
    QStringList lines;
    QStringList secrets;
};

test::SimulatorProcess* TarvosRepositoryTest::sim = nullptr;

TEST_F(TarvosRepositoryTest, DiscoveryMergesNewServicesOnceAndStoresTheSignInData) {
    test::runToEnd(TarvosRepository().discovery());
    EXPECT_EQ(enabledCodes(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(config().enabledClients[1]->uri(), sim->serviceUri("B"));
    EXPECT_EQ(oauth2Scope, "openid profile");
    EXPECT_EQ(oauth2RedirectUri, sim->base() + "/signin/redirect");
    ASSERT_EQ(linesWith("DISCOVERY: ").size(), 1);
    EXPECT_TRUE(linesWith("DISCOVERY: ")[0].contains("DISCOVERY: |USED.N: 0|DISCOVERY.N: 3|MILLS:"));

    // Announced again (one with a new address, one new): the enabled list keeps its endpoints.
    const auto firstA = config().enabledClients[0];
    sim->post("/_sim/services",
              Json::array({{{"code", "A"}, {"uri", "https://elsewhere.example"}}, {{"code", "D"}}}));
    test::runToEnd(TarvosRepository().discovery());
    EXPECT_EQ(enabledCodes(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(config().enabledClients[0], firstA);
    EXPECT_TRUE(linesWith("DISCOVERY: |USED.N: 3|A|B|C|DISCOVERY.N: 2").size() == 1);
}

TEST_F(TarvosRepositoryTest, DiscoveryRefusesPlainHttpServicesOutsideThisMachine) {
    sim->post("/_sim/services",
              Json::array({{{"code", "A"}},
                           {{"code", "EVIL"}, {"uri", "http://sign.example.com"}},
                           {{"code", "C"}},
                           {{"code", "CRED"}, {"uri", "http://u:pw-in-uri@sign.example.com"}}}));
    secrets << "pw-in-uri";
    test::runToEnd(TarvosRepository().discovery());
    EXPECT_EQ(enabledCodes(), QStringList({"A", "C"}));
    EXPECT_EQ(linesWith("SERVICE.REFUSED EVIL|http://sign.example.com").size(), 1);
    EXPECT_EQ(linesWith("SERVICE.REFUSED CRED|http://sign.example.com|").size(), 1);
}

// The sign-in authority and redirect address of the discovery are stored only when the program may
// reach them like a service (https, or http on this machine); otherwise the defaults stand.
TEST_F(TarvosRepositoryTest, DiscoveryKeepsOnlyReachableSignInAddresses) {
    struct Case {
        QString authority;
        QString redirect;
        QString storedAuthority;
        QString storedRedirect;
    };
    const QString fallback = EntraIdApp::kDefaultAuthority;
    const std::vector<Case> cases = {
        {"https://login.example.com/t1", "http://127.0.0.1:9/cb", "https://login.example.com/t1",
         "http://127.0.0.1:9/cb"},
        {"http://login.example.com/t1", "https://app.example.com/cb", fallback, "https://app.example.com/cb"},
        {"javascript:alert(1)", "http://u:pw-in-uri@10.0.0.1/cb", fallback, ""},
        {"file:///etc/passwd", "", fallback, ""},
    };
    secrets << "pw-in-uri";
    test::RawHttpServer server;
    test::pointProgramAt(server.base(), assets.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authority.toStdString());
        Json answer = {{"success", true},
                       {"services", Json::array()},
                       {"entraIdApp",
                        {{"authority", c.authority.toStdString()},
                         {"tenantId", "t"},
                         {"clientId", "c"},
                         {"scope", "openid"},
                         {"redirectUri", c.redirect.toStdString()}}}};
        server.handler = [&](const test::RawRequest&) {
            return test::RawReply::json(200, "OK", QByteArray::fromStdString(answer.dump()));
        };
        test::runToEnd(TarvosRepository().discovery());
        EXPECT_EQ(oauth2Authority, c.storedAuthority);
        EXPECT_EQ(oauth2RedirectUri, c.storedRedirect);
    }
    EXPECT_EQ(linesWith("SIGNIN.ADDRESS.REFUSED authority|").size(), 3);
    EXPECT_EQ(linesWith("SIGNIN.ADDRESS.REFUSED redirectUri|http://10.0.0.1/cb|").size(), 1);
}

TEST_F(TarvosRepositoryTest, StoppedDiscoveryGivesTheDefaultServiceAndSevereLines) {
    sim->stop();
    lines.clear();
    test::runToEnd(TarvosRepository().discovery());
    EXPECT_EQ(enabledCodes(), QStringList({"TARVOS"}));
    EXPECT_EQ(config().enabledClients[0]->uri(), sim->base());
    // The failed call's line and the discovery's own.
    EXPECT_EQ(lines.filter(QRegularExpression("^SEVERE ")).size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(
        lines.filter(QRegularExpression("^SEVERE .*TARVOS.DISCOVERY \\|EXC.ZQT: C002-NO.RESPONSE")).size(),
        1);
    delete sim;
    sim = new test::SimulatorProcess(QStringLiteral("tarvos_repository"));
}

TEST_F(TarvosRepositoryTest, LoginLoopTakesTheFirstSuccessAndStopsOnStopCodes) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> refusals;
        QString current;
        std::optional<QString> resultCode;
        QStringList asked;
    };
    const std::vector<Case> cases = {
        {"B knows the signer", {{"A", "030"}}, "B", std::nullopt, {"A:true", "B:true"}},
        {"first failure kept, no stop code later",
         {{"A", "010"}, {"B", "030"}, {"C", "030"}},
         "C",
         "010",
         {"A:true", "B:true", "C:true"}},
        {"a later stop code ends the loop", {{"A", "010"}, {"B", "019"}}, "B", "019", {"A:true", "B:true"}},
        {"stop code after a plain failure", {{"A", "030"}, {"B", "010"}}, "B", "010", {"A:true", "B:true"}},
    };
    test::runToEnd(TarvosRepository().discovery());
    for (const auto& c : cases) {
        sim->clearFaults();
        sim->clearRequests();
        for (const auto& [service, code] : c.refusals) refuse(service, code);
        const auto answer = test::runToEnd(TarvosRepository().loginAvailable(&Signer::instance()));
        EXPECT_EQ(answer.isSuccess(), !c.resultCode) << c.name;
        EXPECT_EQ(answer.errorCode, c.resultCode) << c.name;
        EXPECT_EQ(config().tarvosClient->code(), c.current) << c.name;
        EXPECT_EQ(askedServices(), c.asked) << c.name;
    }
}

TEST_F(TarvosRepositoryTest, SuccessfulLoginLoadsTheSettingsAndTheScanAsksOnlyTheRest) {
    test::runToEnd(TarvosRepository().discovery());
    refuse("A", "030");
    lines.clear();
    const auto answer = test::runToEnd(TarvosRepository().loginAvailable(&Signer::instance()));
    ASSERT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.userId, kRepositoryUser);
    const auto trace = linesWith("LOGIN.AVAILABLE: ");
    ASSERT_EQ(trace.size(), 1);
    EXPECT_TRUE(
        trace[0].contains("LOGIN.AVAILABLE: mario.rossi|" + PlatformInformation::getApplicationVersion()));
    EXPECT_TRUE(trace[0].contains("|A|030-refused by A|SETTINGS.DEFAULT|LOGGON: B|"))
        << trace[0].toStdString();
    EXPECT_FALSE(config().enabledClients[2]->tried);

    sim->clearRequests();
    test::runToEnd(TarvosRepository().scan(&Signer::instance()));
    EXPECT_EQ(askedServices(), QStringList({"C:false"}));
    const auto stored = shared::StoreService::instance().keyValueStore()->getStringList("velmora.services");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringList({"B|" + sim->serviceUri("B"), "C|" + sim->serviceUri("C")}));

    // A settings document stored with the account is what the next login reads.
    const QByteArray document = readAsset(GlobalSettings::kDefaultAssetPath);
    const auto saved = test::runToEnd(
        TarvosClient::instance().setSigner(&Signer::instance(), QString::fromLatin1(document.toBase64())));
    ASSERT_TRUE(saved.isSuccess());
    lines.clear();
    test::runToEnd(TarvosRepository().loginAvailable(&Signer::instance()));
    EXPECT_EQ(linesWith("|SETTINGS.SERVER|LOGGON: B|").size(), 1) << lines.join('\n').toStdString();
}

TEST_F(TarvosRepositoryTest, EmptyEnabledListAnswersThePlaceholder) {
    const Endpoint before = config().tarvosClient;
    const auto answer = test::runToEnd(TarvosRepository().loginAvailable(&Signer::instance()));
    EXPECT_FALSE(answer.isSuccess());
    EXPECT_EQ(answer.elapsed, -1);
    EXPECT_FALSE(answer.errorCode);
    EXPECT_EQ(config().tarvosClient, before);
}

TEST_F(TarvosRepositoryTest, OrganisationLoginNeverTracesTheCode) {
    test::runToEnd(TarvosRepository().discovery());
    const QString code = sim->signInCode("anna.bianchi");
    secrets << code;
    const auto answer = test::runToEnd(TarvosRepository().tokenAvailable("velmora", "desktop-app", code));
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.userId, "anna.bianchi");
    EXPECT_EQ(config().tarvosClient->code(), "A");
    const auto trace = linesWith("TOKEN.AVAILABLE: ");
    ASSERT_EQ(trace.size(), 1);
    EXPECT_TRUE(
        trace[0].contains("TOKEN.AVAILABLE: velmora|desktop-app|********|SETTINGS.DEFAULT|LOGGON: A|"));
}

TEST_F(TarvosRepositoryTest, PagesOpenOnlyWebAddressesWithEncodedValues) {
    auto& settings = Signer::instance().settings();
    settings.supportUrl = "https://help.example.test/support";
    settings.recoveryUrl = "https://help.example.test/recover?brand=v";
    TarvosRepository repository;

    Signer::instance().email.clear();
    settings.selectedLanguage = LanguageTypes::english;
    repository.openSupportPage();
    Signer::instance().email = "a+b&userLang=xx@example.test";
    repository.openSupportPage();
    settings.selectedLanguage = LanguageTypes::italiano;
    repository.openRecoveryPage();
    Signer::instance().userid.clear();
    repository.openRecoveryPage();
    repository.openBrowser("javascript:alert(1)");
    repository.openBrowser("file:///etc/passwd");

    ASSERT_EQ(browser.opened.size(), 4);
    EXPECT_EQ(browser.opened[0].toString(), "https://help.example.test/support?userLang=en");
    const QUrlQuery injected(browser.opened[1]);
    EXPECT_EQ(injected.queryItemValue("email", QUrl::FullyDecoded), "a+b&userLang=xx@example.test");
    EXPECT_EQ(injected.allQueryItemValues("userLang"), QStringList({"en"}));
    EXPECT_EQ(browser.opened[2].toString(),
              "https://help.example.test/recover?brand=v&userid=mario.rossi&lang=it");
    EXPECT_EQ(browser.opened[3].toString(), "https://help.example.test/recover?brand=v&language=it");
    EXPECT_EQ(linesWith("Impossibile andare alla url di recupero").size(), 2);
    EXPECT_EQ(linesWith("ON.PAGE.").size(), 6);
}

}  // namespace
