// The standalone signing run's parts end to end against the simulator of the remote signing service:
// the signature session and its one-time codes, PAdES fields signed through signCADES and checked with
// pdfsig, openssl and qpdf, CAdES envelopes checked with openssl cms -verify, and refusals that leave
// the input unchanged. Signed files and the simulator's request log stay under test-output.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "core/utils/coded_exception.h"
#include "model/signer/standalone/bind_models.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "signatures/cms/pkcs7.h"
#include "signing/standalone/cades_service.h"
#include "signing/standalone/pades_service.h"
#include "signing/standalone/signature_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;
using test::runTask;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");
// These paths serve two purposes: they select which request a simulated fault applies to, and they
// pick the matching requests out of the simulator's record.
const QString kOpenPath = QStringLiteral("/v1/sign/authentication/openSignatureSession");
const QString kClosePath = QStringLiteral("/v1/sign/authentication/closeSignatureSession");
const QString kSendPath = QStringLiteral("/v1/sign/authentication/sendMeOTP");
const QString kSignPath = QStringLiteral("/v1/sign/signature/signCADES");

// Runs each test against one simulator shared by the suite. The signer, the configuration and the
// services are singletons, so SetUp puts them into a known state, and TearDown searches the log
// lines collected in between for secrets.
class StandaloneSigningTest : public test::ServicesTest {
protected:
    // GoogleTest calls this once per suite, and the parameterised suite derived below counts as
    // its own. Each suite therefore starts a simulator, and the static pointer is reset to null
    // between them.
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("standalone_signing")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        // Keeps each record in its final text form, so tests can search for the exact line that
        // would be logged.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v2");
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        // The simulator outlives the single test. Faults or requests left by an earlier test would
        // otherwise change this one's answers and its request counts.
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({QStringLiteral("TARVOS")});
        test::pointProgramAt(sim->base(), assets.path());
        auto& config = TarvosConfig::instance();
        config.tarvosClient = config.makeEndpoint(sim->base(), QStringLiteral("TARVOS"));
        signer().userid = kUser;
        signer().password = kPassword;
        secrets << kPassword;
        // Loads the account from the simulator, after which bindGetSigner copies it into the
        // shared signer. The endpoint, user and password must be in place before this call.
        const auto account = runTask(TarvosClient::instance().getSigner(
            config.tarvosClient, &signer(), QStringLiteral("true"), QStringLiteral("false")));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // half-filled signer.
        ASSERT_TRUE(account.isSuccess());
        BindModels::bindGetSigner(signer(), account);
        // Drops the lines that SetUp itself caused. Tests that expect exactly one matching line
        // then count only their own.
        lines.clear();
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(
            test::testOutputDir(QStringLiteral("standalone_signing")) + "/" + info->name() + ".log",
            lines.join('\n').toUtf8());
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        qunsetenv("VELMORA_ASSETS_DIR");
        ServicesTest::TearDown();
    }

    static Signer& signer() { return Signer::instance(); }
    static SignatureService& service() { return SignatureService::instance(); }

    // The bodies of the recorded requests to `path`, oldest first.
    static std::vector<Json> bodies(const QString& path) {
        // Returns only the request bodies, in the order the simulator lists them. An empty result
        // means that no request reached that path, which several tests use as proof that nothing
        // was sent.
        std::vector<Json> found;
        for (const Json& request : sim->requests())
            if (QString::fromStdString(request["path"].get<std::string>()) == path)
                found.push_back(request["body"]);
        return found;
    }

    QStringList linesWith(const QString& text) const { return lines.filter(text); }

    // A one-time code sent by the simulator, typed by the signer, and the session opened with it.
    void openSession() {
        // The order matters: the code exists only after prepareAuthentication has asked for it,
        // and it must be on the signer before the session is opened.
        runTask(service().prepareAuthentication());
        signer().otp = sim->lastOtp(kUser);
        secrets << signer().otp;
        runTask(service().openSignatureSession());
        // A fatal assertion returns from this helper only; the calling test would carry on after
        // it.
        ASSERT_FALSE(signer().session.sessionId.isEmpty());
    }

    static QByteArray pdfFixture(const QString& name) {
        return test::readFile(test::fixturePath(QStringLiteral("pdf/") + name));
    }
    static QString output(const QString& name) {
        return test::testOutputDir(QStringLiteral("standalone_signing")) + QLatin1Char('/') + name;
    }

    static test::SimulatorProcess* sim;
    QTemporaryDir assets;
    QStringList lines;
    // Values that must not appear in the log. A test adds each code or session id as soon as it
    // knows it, and TearDown does the checking.
    QStringList secrets;
};

test::SimulatorProcess* StandaloneSigningTest::sim = nullptr;

TEST_F(StandaloneSigningTest, ShortCodeFailsWith019AndSendsNothing) {
    // Five characters are refused before any request is made, so the message checked below is the
    // program's translated text and not an answer from the service.
    signer().otp = QStringLiteral("12345");
    try {
        runTask(service().openSignatureSession());
        FAIL() << "opened with a five-character code";
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("019"));
        EXPECT_EQ(e.message(), LocaleService::translate(QStringLiteral("code.error.sign.otp")));
    }
    EXPECT_TRUE(bodies(kOpenPath).empty());
    EXPECT_TRUE(signer().session.sessionId.isEmpty());
    EXPECT_EQ(linesWith(QStringLiteral("OPEN.SESSION |EXC.AUE: 019-")).size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(StandaloneSigningTest, GoodCodeOpensTheSessionAndARefusedCloseStillClearsIt) {
    openSession();
    const auto opened = bodies(kOpenPath);
    ASSERT_EQ(opened.size(), 1u);
    const Json& credentials = opened[0]["AccountCredentials"];
    EXPECT_EQ(credentials["userid"], kUser.toStdString());
    // Only the presence of the two passwords is checked, so a failure here prints neither of them.
    EXPECT_TRUE(credentials.contains("password"));
    EXPECT_TRUE(credentials.contains("signaturePassword"));
    EXPECT_TRUE(signer().session.uuid.isEmpty());  // the pending code is forgotten once used
    // The session id is masked like the other session secrets, also in the refused close's logged body.
    ASSERT_FALSE(signer().session.sessionId.isEmpty());
    // Adding the id here also covers the lines already logged when the session was opened, since
    // the scan runs at the end of the test.
    secrets << signer().session.sessionId;
    EXPECT_EQ(linesWith(QStringLiteral("OPEN.SESSION |SUCCESS: ********")).size(), 1);

    // The service refuses the close, yet closeSignatureSession does not raise: the refusal is
    // logged and the local session id is cleared all the same.
    sim->fault({{"path", kClosePath.toStdString()}, {"errorCode", "500"}, {"errorMessage", "Session busy"}});
    runTask(service().closeSignatureSession());
    EXPECT_TRUE(signer().session.sessionId.isEmpty());
    EXPECT_EQ(linesWith(QStringLiteral("CLOSE.SESSION |ERROR: 500-Session busy")).size(), 1)
        << lines.join('\n').toStdString();
}

// A close answered after the next run opened its session leaves that session to be closed by its run.
TEST_F(StandaloneSigningTest, LateCloseAnswerKeepsTheNextSession) {
    openSession();
    // The 300 ms delay leaves a gap in which the next session id can be set before the answer to
    // the first close arrives.
    sim->fault({{"path", kClosePath.toStdString()}, {"delayMs", 300}, {"times", 1}});
    bool closed = false;
    // The flag is passed as a parameter because a coroutine copies its parameters into its own
    // frame, whereas captures stay in the lambda object.
    auto closing = [](bool* done) -> QCoro::Task<> {
        auto call = SignatureService::instance().closeSignatureSession();
        co_await std::move(call);
        *done = true;
    };
    launch(closing(&closed), Logger(QStringLiteral("test")));
    // Stands for the next run opening its session while the close is still waiting. When the
    // answer comes, the stored id is no longer the one being closed and must not be cleared.
    signer().session.setSessionId(QStringLiteral("next-session"));
    // Runs the event loop so that the delayed answer can be handled; the 10 seconds are only an
    // upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(signer().session.sessionId, QStringLiteral("next-session"));
}

// The code and the password go to https services only (plain http on loopback for the simulator).
TEST_F(StandaloneSigningTest, PlainHttpServiceNeverReceivesTheCode) {
    auto& config = TarvosConfig::instance();
    config.tarvosClient =
        config.makeEndpoint(QStringLiteral("http://signing.example.test"), QStringLiteral("X"));
    // Six characters, as in the test of a refused opening, where such a code does reach the
    // service. The exception expected here is therefore not the one for a short code.
    signer().otp = QStringLiteral("246810");
    secrets << signer().otp;
    EXPECT_THROW(runTask(service().openSignatureSession()), AuthenticationException);
    EXPECT_TRUE(signer().session.sessionId.isEmpty());
}

TEST_F(StandaloneSigningTest, RefusedOpeningCarriesTheServicesCodeAndMessage) {
    signer().otp = QStringLiteral("000000");
    secrets << signer().otp;
    // The injected fault causes the refusal, whatever the code is. The code 019 is the same as for
    // a code that is too short, but the message must now be the service's own text.
    sim->fault({{"path", kOpenPath.toStdString()}, {"errorCode", "019"}, {"errorMessage", "Wrong code"}});
    try {
        runTask(service().openSignatureSession());
        FAIL() << "opened a refused session";
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("019"));
        EXPECT_EQ(e.message(), QStringLiteral("Wrong code"));
    }
    EXPECT_TRUE(signer().session.sessionId.isEmpty());
}

// A close that cannot be sent (no current service) raises for a caller that waits, and is only traced
// when nobody waits for it.
TEST_F(StandaloneSigningTest, CloseThatCannotBeSentRaisesOnlyForAWaitingCaller) {
    openSession();
    const QString id = signer().session.sessionId;
    // Without an endpoint the close request cannot be built. SetUp makes a new endpoint, so the
    // reset does not reach the next test.
    TarvosConfig::instance().tarvosClient.reset();
    EXPECT_THROW(runTask(service().closeSignatureSession()), AuthenticationException);
    // The close that was awaited may have logged a matching line already. Clearing the list makes
    // sure the wait below is ended by the second close.
    lines.clear();
    service().startCloseSignatureSession();
    // Nothing can be awaited after startCloseSignatureSession, so its log line is the sign that it
    // has finished. The absence of SEVERE lines shows that the exception was not treated as an
    // unexpected error.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !linesWith(QStringLiteral("CLOSE.SESSION |EXC.")).isEmpty(); }, 10000));
    EXPECT_TRUE(linesWith(QStringLiteral("SEVERE")).isEmpty()) << lines.join('\n').toStdString();
    // No close reached a service, so the session may still be open there and its id has to be
    // kept.
    EXPECT_EQ(signer().session.sessionId, id);
}

// The ten-minute rule, on the program's clock.
TEST_F(StandaloneSigningTest, PrepareAuthenticationSendsOneCodeInTenMinutes) {
    test::FakeClock clock;
    // Must come before the first code is sent, so that the sending time and the later checks are
    // read from the same clock.
    clock.install();
    runTask(service().prepareAuthentication());
    // Nine minutes after the first code it still counts as valid, so the second call logs VALID
    // and sends nothing.
    clock.advance(9 * 60 * 1000);
    runTask(service().prepareAuthentication());
    EXPECT_EQ(bodies(kSendPath).size(), 1u);
    EXPECT_EQ(linesWith(QStringLiteral("|VALID")).size(), 1);
    // Now 9 + 1 = 10 minutes have passed. A new code is sent, so a code is no longer valid at
    // exactly ten minutes.
    clock.advance(60 * 1000);
    runTask(service().prepareAuthentication());
    EXPECT_EQ(bodies(kSendPath).size(), 2u);
    secrets << sim->lastOtp(kUser);

    // With an offline token neither way of asking for a code contacts the service: the count stays
    // at 2, and each call logs one NOOP line.
    signer().token.type = QStringLiteral("offline");
    runTask(service().prepareAuthentication());
    runTask(service().prepareCallMeOtp());
    EXPECT_EQ(bodies(kSendPath).size(), 2u);
    EXPECT_EQ(linesWith(QStringLiteral("|NOOP")).size(), 2);
}

TEST_F(StandaloneSigningTest, RefusedCodeIsRecordedOnTheSessionWithoutRaising) {
    sim->fault({{"path", kSendPath.toStdString()}, {"errorCode", "031"}, {"errorMessage", "No device"}});
    // An exception would come out of runTask and fail the test. The refusal is instead left in the
    // session's success and code fields for the caller to read.
    runTask(service().prepareAuthentication());
    EXPECT_FALSE(signer().session.success);
    EXPECT_EQ(signer().session.code, QStringLiteral("031"));
    EXPECT_EQ(linesWith(QStringLiteral("|ERROR: 031-No device")).size(), 1);
}

// Our own analysis of a signed document: its rows as the analysis stored them.
std::vector<DocumentSignature> analysedRows(MultidocDocument& document) {
    // The analysis results live in a shared store, so it is emptied first to keep rows from an
    // earlier document out.
    DocumentsSignatures::resetForTests();
    runTask(SignatureService::instance().analyze(&document));
    for (const auto& entry : DocumentsSignatures::instance().documents)
        if (entry.documentKey == document.key) return entry.signatures;
    // Reached when the analysis stored nothing under this key. The callers check the number of
    // rows and fail on the empty list.
    return {};
}

// The digest of the byte ranges of each signature of `pdf`, in file order.
std::vector<QByteArray> byteRangeDigests(const QByteArray& pdf) {
    std::vector<QByteArray> digests;
    static const QRegularExpression range(
        QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)"));
    // Latin-1 maps every byte to exactly one character, so the pattern can be searched in binary
    // PDF data without a decoding error.
    auto it = range.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        QCryptographicHash sha(QCryptographicHash::Sha256);
        // A ByteRange holds two pairs of offset and length. For [0 100 300 50] the digest covers
        // bytes 0 to 99 and 300 to 349, leaving out the gap where the signature itself is stored.
        sha.addData(pdf.mid(m.captured(1).toLongLong(), m.captured(2).toLongLong()));
        sha.addData(pdf.mid(m.captured(3).toLongLong(), m.captured(4).toLongLong()));
        digests.push_back(sha.result());
    }
    return digests;
}

struct PadesInput {
    const char* file;
    // Signatures already present in the input. It shifts the index of the new digests and is added
    // to the two new signatures in each expected total.
    int signaturesBefore;
};

class StandalonePadesSimulatorTest : public StandaloneSigningTest,
                                     public ::testing::WithParamInterface<PadesInput> {};

// Two fields of one document: one signCADES each, with that field's flags, "pades": true and the
// Base64 of its byte-range digest; the output verifies with pdfsig, openssl and qpdf, earlier
// signatures included, and the input is its prefix.
TEST_P(StandalonePadesSimulatorTest, TwoFieldsSignedThroughTheService) {
    const PadesInput input = GetParam();
    openSession();
    MultidocDocument document;
    const QString name = QString::fromLatin1(input.file);
    document.setFilePath(QStringLiteral("/home/user/") + name);
    document.bytes = pdfFixture(name);
    const QByteArray image = test::pngBytes(test::asymmetricImage());
    // The last four numbers are x, y, width and height. The first field ends at 50 + 180 = 230 and
    // the second starts at 300, so they do not overlap.
    PAdESField first(1, PageRotation::none, QStringLiteral("Signature1"), image, 50, 60, 180, 54);
    first.reason = QStringLiteral("Signed by Mario Rossi");
    // Each field sets a different flag, timestamp here and ltv on the second, so flags sent with
    // the wrong field would show up in the recorded calls.
    first.timestamp = true;
    PAdESField second(1, PageRotation::none, QStringLiteral("Signature2"), image, 300, 60, 180, 54);
    second.ltv = true;

    SignProgressStatus progress;
    progress.init(2);
    PAdESService pades(progress);
    const QByteArray signedPdf = runTask(pades.signFields(&document, {first, second}));
    // Removing four characters takes off ".pdf", so minimal-1.4-classic-xref.pdf becomes
    // minimal-1.4-classic-xref-signed.pdf.
    EXPECT_EQ(document.signedName, name.chopped(4) + QStringLiteral("-signed.pdf"));
    // New signatures must be appended. Changing any earlier byte covered by an existing
    // signature's range would break that signature.
    ASSERT_TRUE(signedPdf.startsWith(*document.bytes));
    const QString path = output(document.signedName);
    test::writeFile(path, signedPdf);

    const auto calls = bodies(kSignPath);
    ASSERT_EQ(calls.size(), 2u);
    const auto digests = byteRangeDigests(signedPdf);
    ASSERT_EQ(digests.size(), size_t(input.signaturesBefore + 2));
    for (int i = 0; i < 2; ++i) {
        const Json& data = calls[i]["SignatureData"];
        EXPECT_EQ(data["pades"], true);
        EXPECT_EQ(data["timestamp"], i == 0);
        EXPECT_EQ(data["ltv"], i == 1);
        // The digests are in file order with the older signatures first. With one earlier
        // signature, i = 0 reads digests[1]. They are computed from the finished file, so this
        // also shows that the second signing left the first one's ranges unchanged.
        EXPECT_EQ(data["content"], digests[input.signaturesBefore + i].toBase64().toStdString());
    }

    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), size_t(input.signaturesBefore + 2)) << verdicts.output.toStdString();
    for (bool valid : verdicts.valid) EXPECT_TRUE(valid) << verdicts.output.toStdString();
    const auto openssl = test::opensslCrossCheck(path);
    EXPECT_EQ(openssl.verified, input.signaturesBefore + 2) << openssl.output.toStdString();
    EXPECT_EQ(test::qpdfCheck(path).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StandalonePadesSimulatorTest,
                         ::testing::Values(PadesInput{"minimal-1.4-classic-xref.pdf", 0},
                                           PadesInput{"qpdf-objstm-xrefstream.pdf", 0},
                                           PadesInput{"pdfsig-existing-field-etsi.pdf", 1},
                                           PadesInput{"podofosign-xrefstream.pdf", 1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // text is cut at the first dot and the hyphens are removed:
                             // minimal-1.4-classic-xref.pdf gives minimal1. New inputs need names
                             // that stay different after this.
                             return QString::fromLatin1(info.param.file)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .remove(QLatin1Char('-'))
                                 .toStdString();
                         });

// Refusals by the service, a time-out, a page outside the document: a clear error, the document's
// bytes untouched and no signed name.
TEST_F(StandaloneSigningTest, PadesFailuresLeaveTheDocumentAsItWas) {
    openSession();
    const QByteArray pdf = pdfFixture(QStringLiteral("minimal-1.4-classic-xref.pdf"));
    // Signs one field on a fresh document and returns the error code, or an empty string if
    // nothing was thrown. The checks on the document run in either case, so each attempt below
    // covers them too.
    auto attempt = [&](PAdESField field) -> QString {
        MultidocDocument document;
        document.setFilePath(QStringLiteral("/home/user/contract.pdf"));
        document.bytes = pdf;
        SignProgressStatus progress;
        PAdESService pades(progress);
        QString code;
        try {
            runTask(pades.signFields(&document, {field}));
        } catch (const CodedException& e) {
            code = e.code();
        }
        EXPECT_EQ(*document.bytes, pdf);
        EXPECT_TRUE(document.signedName.isEmpty());
        return code;
    };
    const PAdESField field(1, PageRotation::none, QStringLiteral("Signature1"), {}, 50, 60, 180, 54);

    // Limited to one use, so the refusal does not also answer the attempts that follow.
    sim->fault({{"path", kSignPath.toStdString()},
                {"errorCode", "019"},
                {"errorMessage", "Wrong code"},
                {"times", 1}});
    EXPECT_EQ(attempt(field), QStringLiteral("019"));

    {
        test::FakeClock clock;
        clock.install();
        sim->fault({{"path", kSignPath.toStdString()}, {"delayMs", 7000}, {"times", 1}});
        // The simulator holds its answer for 7 seconds of real time, but 300 ms into the wait the
        // program's clock jumps by 6 seconds. That is enough to reach the time-out, so C001 is
        // expected without waiting for the answer.
        QTimer::singleShot(300, [&] { clock.advance(6000); });
        EXPECT_EQ(attempt(field), QStringLiteral("C001"));
    }

    PAdESField outside = field;
    // Everything else matches the field used above, so the page number alone must cause the
    // PDF.SIGN error.
    outside.page = 2;
    EXPECT_EQ(attempt(outside), QStringLiteral("PDF.SIGN"));
}

// Signed on pages shown rotated by 90 and 180 degrees, the fields are found again by our analysis, intact,
// under their names, on their pages, where they were placed on the shown page.
TEST_F(StandaloneSigningTest, OwnAnalysisFindsTheFieldsWhereTheyWerePlaced) {
    openSession();
    for (const auto& [file, rotation] : {std::pair{"rotate-90.pdf", PageRotation::rotate90},
                                         std::pair{"rotate-180.pdf", PageRotation::rotate180}}) {
        MultidocDocument document;
        const QString name = QString::fromLatin1(file);
        document.setFilePath(QStringLiteral("/home/user/") + name);
        document.bytes = pdfFixture(name);
        const QByteArray image = test::pngBytes(test::asymmetricImage());
        // Position and size are given as seen on the rotated page. The two fields differ in page,
        // place and size, so mixing them up would fail the comparison below.
        const PAdESField first(1, rotation, QStringLiteral("Signature1"), image, 100, 200, 150, 45);
        const PAdESField second(2, rotation, QStringLiteral("Signature2"), image, 300, 120, 120, 36);
        SignProgressStatus progress;
        PAdESService pades(progress);
        const QByteArray signedPdf = runTask(pades.signFields(&document, {first, second}));
        test::writeFile(output(document.signedName), signedPdf);

        // A new document is built from the signed bytes, so the analysis can use nothing that the
        // signing left in memory.
        MultidocDocument reopened;
        reopened.setFilePath(QStringLiteral("/home/user/") + document.signedName);
        reopened.bytes = signedPdf;
        const auto rows = analysedRows(reopened);
        ASSERT_EQ(rows.size(), 2u) << file;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The rows are expected in signing order, the first field before the second.
            const PAdESField& field = i == 0 ? first : second;
            const DocumentSignature& row = rows[i];
            EXPECT_EQ(row.name, field.name) << file;
            // A fatal check, because the next line reads the optional value.
            ASSERT_TRUE(row.verification.has_value());
            EXPECT_TRUE(row.verification->integrity) << file << " " << field.name.toStdString();
            ASSERT_EQ(row.appearance.squares.size(), 1u);
            const SignatureSquare& square = row.appearance.squares[0];
            EXPECT_EQ(square.page, field.page) << file;
            EXPECT_NEAR(square.left, field.x, 0.01) << file;
            EXPECT_NEAR(square.top, field.y, 0.01) << file;
            // The analysis gives edges where the field holds a size: the first field, at x 100 and
            // y 200 with size 150 by 45, must come back with right 250 and bottom 245. The
            // tolerance absorbs rounding in the coordinates.
            EXPECT_NEAR(square.right, field.x + field.w, 0.01) << file;
            EXPECT_NEAR(square.bottom, field.y + field.h, 0.01) << file;
        }
    }
}

TEST_F(StandaloneSigningTest, CadesEnvelopesVerifyWithOpenssl) {
    openSession();
    auto verify = [](const QString& path) {
        // Only the verdict matters here, so the content is discarded; it is compared separately
        // through our own reader.
        const auto run = test::runTool(QStringLiteral("openssl"), {"cms", "-verify", "-noverify", "-inform",
                                                                   "DER", "-in", path, "-out", "/dev/null"});
        EXPECT_EQ(run.exitCode, 0) << path.toStdString() << ": " << run.output.toStdString();
    };
    CAdESService cades;

    // A PDF signed "parallel" becomes a new envelope around it.
    MultidocDocument contract;
    contract.setFilePath(QStringLiteral("/home/user/contract.pdf"));
    contract.bytes = test::readFile(test::fixturePath(QStringLiteral("p7m/doc.pdf")));
    CAdESField parallel;
    parallel.type = CAdESSignatureType::parallel;
    const QByteArray contractP7m = runTask(cades.signCAdES(&contract, &parallel));
    EXPECT_EQ(contract.signedName, QStringLiteral("contract.pdf.p7m"));
    test::writeFile(output(contract.signedName), contractP7m);
    verify(output(contract.signedName));

    // That envelope signed "parallel" again: two signers over the same content.
    MultidocDocument report;
    report.setFilePath(QStringLiteral("/home/user/report.pdf.p7m"));
    report.bytes = contractP7m;
    // The parallel mode adds its signer to an envelope the document already holds, so the parsed
    // form is set by hand, as no analysis has run on this document.
    report.pkcs7 = Pkcs7::fromDer(contractP7m);
    CAdESField again;
    again.type = CAdESSignatureType::parallel;
    // Only this signing asks for a timestamp, which is why the second recorded call is checked for
    // it at the end.
    again.timestamp = true;
    const QByteArray reportP7m = runTask(cades.signCAdES(&report, &again));
    EXPECT_EQ(report.signedName, QStringLiteral("report-signed.pdf.p7m"));
    test::writeFile(output(report.signedName), reportP7m);
    verify(output(report.signedName));
    const Pkcs7 two = Pkcs7::fromDer(reportP7m);
    EXPECT_EQ(two.signersInfo().size(), 2u);
    // The content must be the PDF itself. Finding the first envelope here instead would mean that
    // it had been wrapped rather than extended.
    EXPECT_EQ(two.encapsulatedContent(), contract.bytes);

    // Matrioska: the whole earlier file is the content.
    report.signedName.clear();
    CAdESField nested;
    // The report still holds contractP7m, because signing returns its result without replacing the
    // document's bytes. The new envelope therefore wraps the file with one signer, not the one
    // with two.
    const QByteArray nestedP7m = runTask(cades.signCAdES(&report, &nested));
    EXPECT_EQ(report.signedName, QStringLiteral("report.pdf.p7m.p7m"));
    test::writeFile(output(report.signedName), nestedP7m);
    verify(output(report.signedName));
    EXPECT_EQ(Pkcs7::fromDer(nestedP7m).encapsulatedContent(), contractP7m);

    // Our analysis: every signer of every level intact.
    for (const auto& [name, bytes, expected] :
         {std::tuple{QStringLiteral("contract.pdf.p7m"), contractP7m, 1},
          std::tuple{QStringLiteral("report-signed.pdf.p7m"), reportP7m, 2},
          std::tuple{QStringLiteral("report.pdf.p7m.p7m"), nestedP7m, 2}}) {
        MultidocDocument reopened;
        reopened.setFilePath(QStringLiteral("/home/user/") + name);
        reopened.bytes = bytes;
        const auto rows = analysedRows(reopened);
        ASSERT_EQ(int(rows.size()), expected) << name.toStdString();
        for (const auto& row : rows) {
            ASSERT_TRUE(row.verification.has_value());
            EXPECT_TRUE(row.verification->integrity) << name.toStdString();
        }
    }

    const auto calls = bodies(kSignPath);
    // One call per signing and none from the analysis. The order of the calls follows the three
    // signings above, so index 1 is the parallel one with the timestamp.
    ASSERT_EQ(calls.size(), 3u);
    for (const Json& call : calls) EXPECT_EQ(call["SignatureData"]["pades"], false);
    EXPECT_EQ(calls[1]["SignatureData"]["timestamp"], true);
}

}  // namespace
