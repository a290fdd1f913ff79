// The process platform client end to end against the simulator: a QES signer and an ES signer with the
// seal account run the whole dialogue; the access token guards every call; faults and time-outs; the
// log never holds a token, a launch code or a one-time code.
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include "clients/process_platform/calvix_client.h"
#include "core/localization/locale_service.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "support/fake_clock.h"
#include "support/process_simulator.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

namespace {

// The signed attributes' message digest of a detached CMS, after checking the signer's signature over
// them; empty when either fails.
QByteArray verifiedMessageDigest(const QByteArray& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // The BIO reads the caller's bytes in place without copying them, and the parsed CMS is a
    // structure of its own, so the BIO can go right after the parse.
    BIO* bio = BIO_new_mem_buf(p, static_cast<int>(der.size()));
    CMS_ContentInfo* cms = d2i_CMS_bio(bio, nullptr);
    BIO_free(bio);
    // Input that is not a DER CMS, an empty array included, ends here with an empty digest, which
    // no caller can mistake for a 32-byte SHA-256 value.
    if (!cms) return {};
    QByteArray digest;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    // The get0 call lends the signer list, which stays owned by the CMS; the get1 call hands over
    // a certificate stack that must be freed here.
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    // Exactly one signer is accepted: a CMS with none or with two leaves the digest empty, as does
    // one that carries no certificates.
    if (sk_CMS_SignerInfo_num(signers) == 1 && certs) {
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            X509* cert = sk_X509_value(certs, i);
            // The comparison returns 0 on a match, so this skips the certificates that do not
            // belong to the signer, such as issuers sent along.
            if (CMS_SignerInfo_cert_cmp(si, cert) != 0) continue;
            CMS_SignerInfo_set1_signer_cert(si, cert);
            // Verification needs the signer's certificate set first, for its public key. It covers
            // the signature over the signed attributes alone, not the certificate chain and not
            // the content, so the caller must compare the returned digest with the one it asked to
            // have signed.
            if (CMS_SignerInfo_verify(si) != 1) break;
            // The search starts before the first attribute because of the -1. A missing attribute
            // gives -1 again, then a null attribute and a null value, and the digest stays empty.
            const int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_messageDigest, -1);
            X509_ATTRIBUTE* attribute = CMS_signed_get_attr(si, at);
            ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
            if (value && value->type == V_ASN1_OCTET_STRING)
                digest = QByteArray(
                    reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.octet_string)),
                    ASN1_STRING_length(value->value.octet_string));
        }
    }
    // The stack and its references are released on every path that parsed, also when the signature
    // check broke out of the loop; a null stack is accepted.
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);
    return digest;
}

}  // namespace

using namespace velmora;
using calvix::Json;

// Fixture in which the tests share one simulator process, while the captured log lines and the
// list of secrets belong to a single test, as GoogleTest builds a new fixture object for each. A
// test adds each token or code it obtains to the secrets, and the tear-down searches the log for
// them.
class CalvixSimulatorTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        // The listener is added before the platform is started and the language changed, so what
        // those steps log is captured too. It holds this fixture's pointer and must not be called
        // once the test object is gone.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    }

    // GoogleTest runs this even when an ASSERT ended the test early, so the log file is written
    // and the secrets are searched for in failed tests as well.
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("calvix_simulator") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        // Every secret is looked for in every line. Empty secrets are passed over, since any line
        // contains the empty string and would count as a leak.
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        ServicesTest::TearDown();
    }

    CalvixClient& client() { return CalvixClient::instance(); }
    CalvixClientConfig* endpoint() { return &CalvixConfig::instance().calvixClientConfig(); }
    process::SignerBean& bean() { return process::SignerBean::instance(); }

    // The code exchange of a launch code; the tokens join the secrets no log may hold.
    Oauth2TokenResponse exchange(const QString& code) {
        // The launch code is noted before the call, so a code the platform refuses is checked
        // against the log too.
        secrets << code;
        auto answer = test::runTask(client().getOauth2Token(endpoint(), "calvix", code));
        if (answer.success) secrets << answer.token.accessToken << answer.token.refreshToken;
        return answer;
    }

    static test::SimulatorProcess* sim;
    // Filled by the log listener, one formatted line per record.
    QStringList lines;
    // Starts with the passwords the tests type in; launch codes, tokens and one-time codes join as
    // they come up.
    QStringList secrets{QStringLiteral("Verdi.Test.2026"), QStringLiteral("Seal.Test.2026")};
};

test::SimulatorProcess* CalvixSimulatorTest::sim = nullptr;

TEST_F(CalvixSimulatorTest, QesSignerRunsTheWholeDialogue) {
    const auto brand = test::runTask(client().getBrandConf(endpoint(), "calvix", "velmora"));
    ASSERT_TRUE(brand.success);
    EXPECT_EQ(brand.brand.brandCode, "velmora");
    EXPECT_EQ(brand.brand.tenantCode, "calvix");

    // The brand was asked for before this exchange; the account, case and document calls below
    // come after it, since they need the access token.
    const auto token = exchange("LC-QES-1");
    ASSERT_TRUE(token.success);
    ASSERT_TRUE(token.token.info.has_value());
    EXPECT_EQ(token.token.info->processId, "case-qes-1");
    // The client keeps the token itself, which is why the later calls are not given one.
    EXPECT_EQ(client().accessToken, token.token.accessToken);

    const auto account = test::runTask(client().getAccountInfo(endpoint(), "calvix", "giulia.verdi"));
    ASSERT_TRUE(account.success);
    EXPECT_EQ(account.account.surName, "Verdi");
    ASSERT_FALSE(account.account.certificate.certificates.empty());

    const auto kase = test::runTask(client().getCase(endpoint(), "case-qes-1", "giulia.verdi"));
    ASSERT_TRUE(kase.success);
    ASSERT_TRUE(kase.process.recipients.has_value());
    // This reference points into kase, which therefore has to stay alive and unchanged; the
    // completed status is later set on a copy.
    const Recipient& signer = kase.process.recipients->signers.at(0);
    EXPECT_EQ(signer.signatureProvider.code, "QES");
    ASSERT_EQ(kase.process.documents.size(), 1u);
    const auto document = test::runTask(
        client().getDocument(endpoint(), kase.process.caseUuid, kase.process.documents[0].clientId));
    ASSERT_TRUE(document.success);
    ASSERT_TRUE(document.content.has_value());
    // These bytes serve three times: they are hashed for the signature, put back as the document,
    // and compared with the file the platform stored.
    const QByteArray pdf = *document.content;
    EXPECT_TRUE(pdf.startsWith("%PDF-"));

    // The platform makes and sends the code; the signer types it.
    auto& b = bean();
    // The bean is a shared singleton filled in the order of the dialogue: user, number, provider
    // and code type before the code is sent, password and code before the session is opened, and
    // the session id afterwards.
    b.actorId = "giulia.verdi";
    b.mobile = account.account.mobileNumber;
    b.processConf.signerProvider.setCode(signer.signatureProvider.code);
    b.session.setOtpType("OTPSMS", true);
    const auto sent = test::runTask(client().sendOTP(endpoint(), &b));
    ASSERT_TRUE(sent.success);
    // The simulator is asked for the code it delivered, in place of the signer reading it from a
    // phone.
    const QString code = sim->lastOtp("giulia.verdi");
    ASSERT_EQ(code.size(), 6);
    secrets << code;
    b.password = "Verdi.Test.2026";
    b.signaturePassword = code;
    const auto session = test::runTask(client().openSession(endpoint(), &b));
    ASSERT_TRUE(session.success) << orNull(session.errorCode).toStdString();
    b.session.setSessionId(session.sessionId);

    const QByteArray certificate = account.account.certificate.certificates[0].der;
    const auto status = test::runTask(client().verifyCertificate(endpoint(), certificate.toBase64()));
    ASSERT_TRUE(status.success);
    EXPECT_EQ(status.trustChain.size(), 1u);

    // Only the digest goes to the platform: 32 bytes, sent as 44 Base64 characters. The signature
    // is right when its message digest attribute holds these same 32 bytes.
    const QByteArray digest = QCryptographicHash::hash(pdf, QCryptographicHash::Sha256);
    const QByteArray cms = test::runToEnd(client().signCADES(endpoint(), digest.toBase64(), false, false));
    EXPECT_EQ(verifiedMessageDigest(cms), digest);

    const auto putDocument =
        test::runTask(client().putDocument(endpoint(), "calvix", kase.process.caseUuid, "d-1", pdf));
    EXPECT_TRUE(putDocument.success);
    CalvixCase completed = kase.process;
    completed.recipients->signers[0].status = "COMPLETED";
    // A case put back with other authentication rules than the platform's (the program puts none back).
    Json put = completed.toJson();
    // The two code types are swapped against the platform's own rules, so the check at the end of
    // the test would notice if the platform took over what was put back.
    put["recipients"]["signers"][0]["authenticationRules"] = {
        {"view", ""}, {"essign", "OTPEMAIL"}, {"eassign", "OTPSMS"}};
    EXPECT_TRUE(test::runTask(client().putProcess(endpoint(), "calvix", completed.caseUuid,
                                                  QByteArray::fromStdString(put.dump())))
                    .success);
    EXPECT_TRUE(test::runTask(client().closeSession(endpoint(), &b)).success);

    // The results are read from the simulator's folder, which shows what arrived and was stored,
    // not just what the client reported. The document id d-1 is the file's name there.
    const QString returned = sim->stateFolder() + "/platform/cases/case-qes-1/returned/";
    EXPECT_EQ(test::readFile(returned + "d-1.pdf"), pdf);
    const Json back = Json::parse(test::readFile(returned + "case.json").toStdString());
    EXPECT_EQ(back["recipients"]["signers"][0]["status"], "COMPLETED");
    // The case's one signer has completed: the platform completes the case, with its own documents list.
    EXPECT_EQ(back["recipients"]["currentId"], "");
    EXPECT_EQ(back["status"], "COMPLETED");
    EXPECT_EQ(back["documents"].size(), 1u);
    // The recipient keeps the platform's rules, whatever was put back.
    EXPECT_EQ(back["recipients"]["signers"][0]["authenticationRules"],
              Json({{"view", ""}, {"essign", "OTPSMS"}, {"eassign", "OTPEMAIL"}}));
}

// Each code the platform delivers is a line of the simulator's console: how it went, the user, the
// three letters the code dialog shows (the session's prefix) and the code. A code the platform makes
// and one the client makes go with their letters as the label; an SMS the client makes carries them in
// its text alone.
TEST_F(CalvixSimulatorTest, EveryCodeLineCarriesTheLettersTheDialogShows) {
    ASSERT_TRUE(exchange("LC-ES-1").success);
    auto& b = bean();
    b.actorId = "luca.neri";
    b.mobile = "+393330000002";
    b.email = "luca.neri@example.test";
    using Send = QCoro::Task<process::TarvosSendMeOTPResponse> (CalvixClient::*)(CalvixClientConfig*,
                                                                                 process::SignerBean*);
    // Three sending methods with one signature, held as member pointers so that the same checks
    // run for each. The last column is the channel word expected on the console.
    const struct {
        const char* name;
        Send send;
        const char* via;
    } sends[] = {
        {"platform-made", &CalvixClient::sendOTP, "SMS"},
        {"client-made SMS", &CalvixClient::sendSMS, "SMS"},
        {"client-made e-mail", &CalvixClient::sendEmail, "EMAIL"},
    };
    // The bean and its session are reused from pass to pass, so prefix and code are read again
    // after each send.
    for (const auto& c : sends) {
        SCOPED_TRACE(c.name);
        auto call = (client().*c.send)(endpoint(), &b);
        ASSERT_TRUE(test::runTask(std::move(call)).success);
        // The last three characters are cut off and the pattern wants exactly three capitals left,
        // so the prefix has to be six characters long.
        const QString letters = b.session.otpPrefix.chopped(3);
        EXPECT_TRUE(QRegularExpression("^[A-Z]{3}$").match(letters).hasMatch()) << letters.toStdString();
        const QString code = sim->lastOtp("luca.neri");
        secrets << code;
        // For letters ABC and code 123456, the e-mail pass looks for "OTP EMAIL luca.neri ABC
        // 123456".
        const QString line = QStringLiteral("OTP %1 luca.neri %2 %3").arg(c.via, letters, code);
        EXPECT_TRUE(sim->console().contains(line)) << line.toStdString();
    }
}

TEST_F(CalvixSimulatorTest, EsSignerGetsTheClientMadeCodeAndSignsWithTheSeal) {
    ASSERT_TRUE(exchange("LC-ES-1").success);
    auto& b = bean();
    b.actorId = "luca.neri";
    b.mobile = "+393330000002";
    b.session.setOtpType("OTPSMS", true);
    b.processConf.signerProvider.setCode("ES");
    ASSERT_TRUE(test::runTask(client().sendSMS(endpoint(), &b)).success);
    const QString delivered = sim->lastOtp("luca.neri");
    ASSERT_EQ(delivered.size(), 6);
    secrets << delivered;
    EXPECT_TRUE(sim->console().contains("OTP SMS luca.neri"));
    // The client made this code, so the session can check it locally, without a call to the
    // platform.
    EXPECT_TRUE(b.session.isOtpCodeValid(delivered));

    // The seal account signs with a signature token asked for the provider key.
    const auto signatureToken = test::runTask(
        client().getSignatureToken(endpoint(), "calvix", "seal-velmora-es", "client-es-1", "ES", "17"));
    ASSERT_TRUE(signatureToken.success);
    secrets << signatureToken.token;
    b.sealKey = "seal-velmora-es";
    b.sealUserId = "seal-velmora-es";
    b.sealPassword = "Seal.Test.2026";
    b.signatureToken = signatureToken.token;
    const auto session = test::runTask(client().openSession(endpoint(), &b));
    ASSERT_TRUE(session.success) << orNull(session.errorCode).toStdString();
    b.session.setSessionId(session.sessionId);
    // Any bytes will do here, because signing takes a digest and never sees a document.
    const QByteArray digest = QCryptographicHash::hash("content", QCryptographicHash::Sha256);
    EXPECT_EQ(
        verifiedMessageDigest(test::runToEnd(client().signCADES(endpoint(), digest.toBase64(), true, true))),
        digest);
    EXPECT_TRUE(test::runTask(client().closeSession(endpoint(), &b)).success);

    // Without the token the seal's password stands in both keys.
    b.signatureToken.clear();
    EXPECT_TRUE(test::runTask(client().openSession(endpoint(), &b)).success);
}

TEST_F(CalvixSimulatorTest, EveryCallNeedsTheAccessTokenAndA401RefreshesIt) {
    // With no exchange made yet the call is refused, and the client reports that as A.CALL with
    // the platform's message.
    const auto refused = test::runTask(client().getAccountInfo(endpoint(), "calvix", "giulia.verdi"));
    EXPECT_EQ(refused.errorCode, "A.CALL");
    EXPECT_EQ(refused.errorMessage, "Unauthorized");

    ASSERT_TRUE(exchange("LC-QES-1").success);
    const QString first = *client().accessToken;
    // Emptied so that the request indexes below count from the faulted call and leave out the
    // exchange.
    sim->clearRequests();
    // The fault answers once only, so the repeated call after the refresh gets through.
    sim->fault({{"path", "/api/v2/accounts/info/get"}, {"httpStatus", 401}, {"times", 1}});
    const auto account = test::runTask(client().getAccountInfo(endpoint(), "calvix", "giulia.verdi"));
    EXPECT_TRUE(account.success);
    ASSERT_TRUE(client().accessToken.has_value());
    EXPECT_NE(*client().accessToken, first);
    // A refreshed token does not pass through exchange(), so it has to be added to the secrets by
    // hand.
    secrets << *client().accessToken;
    const Json requests = sim->requests();
    // The three requests are the call answered with 401, the refresh, and the same call again with
    // the new token.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["path"], "/api/auth/refresh-token");
    EXPECT_EQ(requests[2]["path"], "/api/v2/accounts/info/get");

    // Another case than the token's is refused.
    const auto other = test::runTask(client().getCase(endpoint(), "case-es-1", "giulia.verdi"));
    EXPECT_FALSE(other.success);
    EXPECT_EQ(other.errorCode, "A.DENIED");

    // A refused exchange drops the token: calls go without it again.
    EXPECT_FALSE(exchange("LC-UNKNOWN").success);
    EXPECT_FALSE(client().accessToken.has_value());
    EXPECT_EQ(test::runTask(client().getAccountInfo(endpoint(), "calvix", "giulia.verdi")).errorMessage,
              "Unauthorized");
}

TEST_F(CalvixSimulatorTest, PlatformFaultsAndTimeOuts) {
    ASSERT_TRUE(exchange("LC-QES-1").success);
    // A one-time fault with a code of its own, which the client has to hand on unchanged.
    sim->fault({{"path", "/api/v2/external/case/put"},
                {"errorCode", "P77"},
                {"errorMessage", "busy"},
                {"times", 1}});
    const auto refused = test::runTask(client().putProcess(endpoint(), "calvix", "case-qes-1", "{}"));
    EXPECT_EQ(refused.errorCode, "P77");

    test::FakeClock clock;
    clock.install();
    // The answer is held back for 26 seconds, one more than the clock is moved, so the time-out
    // comes first.
    sim->fault({{"path", "/api/v2/external/case/put"}, {"delayMs", 26000}, {"times", 1}});
    // The 100 ms let the call get under way before the clock jumps, since time added earlier would
    // not count against it. The test then need not wait out 25 real seconds.
    QTimer::singleShot(100, [&] { clock.advance(25'000); });
    const auto late = test::runTask(client().putProcess(endpoint(), "calvix", "case-qes-1", "{}"));
    EXPECT_EQ(late.errorCode, "A.TIMEOUT");
    // The time-out is logged exactly once, with the limit in seconds: 25 for the 25,000 ms
    // advanced.
    EXPECT_EQ(lines.filter("|EXC.TIO:25").size(), 1);
}
