// The process completion's signing parts end to end against the simulator of the process platform: the
// session opened on the platform for a signer with a platform certificate, PAdES fields signed through
// the platform's CAdES operation, the close, and the failures recorded on the signer's session.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "clients/process_platform/calvix_client.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/process/tarvos_repository.h"
#include "core/utils/platform_information.h"
#include "model/signer/process/signer_bean.h"
#include "signing/process/pades_service.h"
#include "signing/process/signature_service.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"

using namespace velmora;
using namespace velmora::process;
using Json = nlohmann::ordered_json;
using test::runTask;

namespace {

// TearDown searches the log for this value, since SetUp puts it in `secrets` as well as on the
// bean.
const QString kSignerPassword = QStringLiteral("Verdi.Test.2026");
const QString kSessionOpenPath = QStringLiteral("/api/v2/signature/session/open");
const QString kClosePath = QStringLiteral("/api/v2/signature/session/close");
const QString kCadesSignPath = QStringLiteral("/api/v2/signature/sign/cades");

// One simulator process serves the whole suite, while the services and the bean are set up anew
// for each test. SetUp logs in on the platform, copies the account's data to the bean and leaves a
// signer ready to ask for a one-time code.
class ProcessSigningTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_signing")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        // Registered before the platform is contacted, so lines from the setup are collected too
        // until `lines.clear()` drops them.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        // The simulator outlives a single test, so requests left from an earlier test or from the
        // start would otherwise be counted by `requestsTo`.
        sim->clearRequests();

        auto& client = CalvixClient::instance();
        // A fatal failure here ends SetUp and gtest skips the test body, so the token is
        // dereferenced below only after a successful login.
        ASSERT_TRUE(runTask(client.getOauth2Token(endpoint(), "calvix", "LC-QES-1")).success);
        secrets << *client.accessToken << kSignerPassword;
        const auto account = runTask(client.getAccountInfo(endpoint(), "calvix", "giulia.verdi"));
        ASSERT_TRUE(account.success);
        bean().actorId = QStringLiteral("giulia.verdi");
        bean().givenName = account.account.givenName;
        bean().surname = account.account.surName;
        // The certificates on the bean decide who opens the session: with them it is the platform,
        // and a test that clears them is sent to the remote signing service.
        bean().certificate = account.account.certificate;
        bean().mobile = account.account.mobileNumber;
        bean().processConf.signerProvider.setCode(QStringLiteral("QES"));
        bean().session.setOtpType(QStringLiteral("OTPSMS"), true);
        bean().password = kSignerPassword;
        // Tests compare exact numbers of log lines, so the lines of the login and the account
        // query must not be among them.
        lines.clear();
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Written before the check for secrets, so the log can be read when that check fails.
        test::writeFile(test::testOutputDir(QStringLiteral("process_signing")) + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        // Each secret is compared with each line. An empty one is skipped because every string
        // contains the empty string, which would fail the test on its first line.
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        ServicesTest::TearDown();
    }

    static SignerBean& bean() { return SignerBean::instance(); }
    static SignatureService& service() { return SignatureService::instance(); }
    static CalvixClientConfig* endpoint() { return &CalvixConfig::instance().calvixClientConfig(); }

    // The platform sends a code by SMS; the signer types it.
    void typeSentCode() {
        ASSERT_TRUE(runTask(CalvixClient::instance().sendOTP(endpoint(), &bean())).success);
        bean().signaturePassword = sim->lastOtp(QStringLiteral("giulia.verdi"));
        secrets << bean().signaturePassword;
    }

    // Counts exact matches of the path since SetUp cleared the requests. The count runs through
    // the whole test, so a step that sends nothing shows as an unchanged number.
    static int requestsTo(const QString& path) {
        int count = 0;
        for (const Json& request : sim->requests())
            if (QString::fromStdString(request["path"].get<std::string>()) == path) ++count;
        return count;
    }

    static test::SimulatorProcess* sim;
    QStringList lines;
    // Filled as the test learns each value. The check runs at the end over the collected lines, so
    // it also catches a secret logged before it was added here, such as the session id during the
    // opening.
    QStringList secrets;
};

test::SimulatorProcess* ProcessSigningTest::sim = nullptr;

TEST_F(ProcessSigningTest, SessionOnThePlatformSignsFieldsAndCloses) {
    typeSentCode();
    bean().session.initOpenSession();
    EXPECT_TRUE(runTask(service().openSignatureSession()));
    // Fatal, because the signing and the close below need an open session.
    ASSERT_TRUE(bean().session.isSessionOpen());
    // The session id is masked like the other session secrets.
    secrets << bean().session.sessionId;
    EXPECT_EQ(lines.filter(QStringLiteral("OPEN.SESSION |SUCCESS: ********")).size(), 1);

    VelmoraDocument document;
    document.setFilePath(QStringLiteral("C:\\cases\\offer.pdf"));
    document.bytes = test::readFile(test::fixturePath(QStringLiteral("pdf/rotate-90.pdf")));
    const QByteArray image = test::pngBytes(test::asymmetricImage());
    PAdESField first(1, PageRotation::rotate90, QStringLiteral("Signature1"), image, 100, 200, 150, 45);
    first.timestamp = true;
    // Same rectangle as the first field but on page 2, and without a time-stamp, so one run covers
    // two pages and both settings of the flag.
    PAdESField second(2, PageRotation::rotate90, QStringLiteral("Signature2"), image, 100, 200, 150, 45);
    StreamCompleting progress;
    progress.init(2);
    // The service is used as it is, with no replaced `sign`, so each signature request reaches the
    // simulator.
    PAdESService pades(progress);
    const QByteArray signedPdf = runTask(pades.signFields(&document, {first, second}));
    EXPECT_EQ(document.signedName, QStringLiteral("offer-signed.pdf"));
    // One request per field: two fields, two calls.
    EXPECT_EQ(requestsTo(kCadesSignPath), 2);
    const QString path =
        test::testOutputDir(QStringLiteral("process_signing")) + QStringLiteral("/offer-signed.pdf");
    test::writeFile(path, signedPdf);
    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 2u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0] && verdicts.valid[1]) << verdicts.output.toStdString();
    EXPECT_EQ(test::opensslCrossCheck(path).verified, 2);
    // The name is joined from the given name and surname that SetUp copied from the platform
    // account to the bean.
    EXPECT_TRUE(signedPdf.contains("/Name(Giulia Verdi)"));

    runTask(service().closeSignatureSession());
    EXPECT_FALSE(bean().session.isSessionOpen());
    EXPECT_EQ(requestsTo(kClosePath), 1);
    // Nothing open: nothing asked, nothing traced.
    lines.clear();
    runTask(service().closeSignatureSession());
    EXPECT_EQ(requestsTo(kClosePath), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("CLOSE.SESSION")).isEmpty());
}

TEST_F(ProcessSigningTest, RefusedOpeningIsRecordedOnTheSession) {
    typeSentCode();
    // Tied to the path of the session opening and set after the code was sent, so only the opening
    // is refused.
    sim->fault(
        {{"path", kSessionOpenPath.toStdString()}, {"errorCode", "A.OTP"}, {"errorMessage", "Code expired"}});
    bean().session.initOpenSession();
    // The refusal comes back as `false` and not as an exception; its code and message are read
    // from the session.
    EXPECT_FALSE(runTask(service().openSignatureSession()));
    EXPECT_FALSE(bean().session.isSessionOpen());
    EXPECT_FALSE(bean().session.success);
    EXPECT_EQ(bean().session.errorCode, QStringLiteral("A.OTP"));
    EXPECT_EQ(bean().session.errorMessage, QStringLiteral("Code expired"));
    EXPECT_EQ(lines.filter(QStringLiteral("EXECUTE.COMPLETE SESSION 08 A.OTP")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("OPEN.SESSION |EXC.ERROR.1 A.OTP - Code expired")).size(), 1);
}

// Without a platform certificate the session is opened on the remote signing service after its login
// loop; when no service knows the signer, the failure is recorded so the completion can show it.
TEST_F(ProcessSigningTest, WithoutPlatformCertificateTheRemoteSigningServiceOpensTheSession) {
    QTemporaryDir assets;
    PlatformInformation::init();
    test::pointProgramAt(sim->base(), assets.path());
    TarvosConfig::resetForTests();
    // Discovery comes last, after the program is pointed at the simulator and the configuration is
    // reset.
    runTask(TarvosRepository().discovery());
    // SetUp filled these from the account; emptying them selects the remote signing service.
    bean().certificate.certificates.clear();

    // Not known to the remote signing service: the login loop's refusal is recorded.
    bean().session.initOpenSession();
    EXPECT_FALSE(runTask(service().openSignatureSession()));
    EXPECT_FALSE(bean().session.isSessionOpen());
    EXPECT_FALSE(bean().session.success);
    EXPECT_EQ(bean().session.errorCode, QStringLiteral("030"));
    // Zero shows that a refused login does not fall back to the platform.
    EXPECT_EQ(requestsTo(kSessionOpenPath), 0);

    // Known there: the session comes from the remote signing service, never from the platform.
    bean().actorId = QStringLiteral("mario.rossi");
    bean().password = QStringLiteral("Rossi.Test.2026");
    secrets << bean().password;
    // `typeSentCode` does not fit here, as it sends through the platform and reads the code of
    // another signer. The credentials posted must match those just set on the bean.
    sim->post(QStringLiteral("/v1/sign/authentication/sendMeOTP"),
              {{"AccountCredentials", {{"userid", "mario.rossi"}, {"password", "Rossi.Test.2026"}}},
               {"sender", "SMS"},
               {"label", "ABC"},
               {"repeat", "false"}});
    bean().signaturePassword = sim->lastOtp(QStringLiteral("mario.rossi"));
    secrets << bean().signaturePassword;
    bean().session.initOpenSession();
    EXPECT_TRUE(runTask(service().openSignatureSession()));
    EXPECT_TRUE(bean().session.isSessionOpen());
    EXPECT_EQ(requestsTo(kSessionOpenPath), 0);
    // One request for two attempts: the first ended in the login loop and never reached the
    // opening.
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/openSignatureSession")), 1);
    // The environment belongs to the whole test process, so a value left set would reach the tests
    // that run after this one.
    qunsetenv("VELMORA_ASSETS_DIR");
}

}  // namespace
