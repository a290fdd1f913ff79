// The standalone analysis against the simulator's remote signing service: the certificate status comes
// from the simulator's per-serial table and reaches the letters the views show; a failed question is
// cached as a failure.
#include <gtest/gtest.h>

#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"
#include "signing/analysis/analysis_test_support.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"

using namespace velmora;
using namespace velmora::test;
using Json = nlohmann::ordered_json;

namespace {

// Uses one simulator process for the whole suite, while faults and recorded requests are cleared
// before each test. Every test has to write its own status table, then analyse, and only then
// count the questions that reached the service.
class CertificateStatusSimulatorTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new SimulatorProcess(); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v2");
        sim->clearFaults();
        sim->clearRequests();
        // Directs the program to the simulator's address and to an assets folder that lives only
        // as long as this test object.
        pointProgramAt(sim->base(), assets.path());
    }

    void TearDown() override {
        // An environment variable would outlive the test in this process, while the temporary
        // folder does not, so it is removed here.
        qunsetenv("VELMORA_ASSETS_DIR");
        // The requests are saved now because the next test's setup clears them in the simulator.
        writeFile(testOutputDir(QStringLiteral("CertificateStatusSimulatorTest")) +
                      QStringLiteral("/requests.json"),
                  QByteArray::fromStdString(sim->requests().dump(2)));
        ServicesTest::TearDown();
    }

    // Keys are decimal serial numbers, as fixtureCertSerial returns them.
    static void setTable(const Json& table) {
        writeFile(sim->stateFolder() + QStringLiteral("/certificate-status.json"),
                  QByteArray::fromStdString(table.dump()));
    }

    // The first row of the analysis of a fixture, and the letters the views show for it.
    static std::tuple<QString, QString, bool> letters(const QString& file) {
        standalone::MultidocDocument document = standaloneDocument(QFileInfo(file).fileName(), fixture(file));
        runTask(standalone::SignatureService::instance().analyze(&document));
        for (const auto& entry : standalone::DocumentsSignatures::instance().documents) {
            if (entry.documentKey != document.key) continue;
            const standalone::DocumentSignature& row = entry.signatures.at(0);
            const standalone::CertChain cert = row.getCert();
            return {row.verification->checkValidity(cert), row.verification->checkResult(cert),
                    row.verification->checkReliability(cert)};
        }
        // Without an entry both letters are empty, which matches no expected letter, so the
        // caller's comparison fails.
        return {};
    }

    static int verifyCalls() {
        int calls = 0;
        for (const Json& request : sim->requests())
            if (request["path"] == "/v1/sign/signature/verifyCertificate") ++calls;
        return calls;
    }

    static SimulatorProcess* sim;
    QTemporaryDir assets;
};

SimulatorProcess* CertificateStatusSimulatorTest::sim = nullptr;

TEST_F(CertificateStatusSimulatorTest, StatusFromThePerSerialTableReachesTheLetters) {
    // The serial of signer-valid is left out on purpose: its files expect "S" and "S", so a serial
    // without an entry counts as good.
    setTable({
        {fixtureCertSerial(QStringLiteral("signer-revoked")).toStdString(),
         {{"status", "REVOKED"}, {"reason", "aACompromise"}}},
        {fixtureCertSerial(QStringLiteral("signer-expired")).toStdString(), {{"status", "EXPIRED"}}},
        {fixtureCertSerial(QStringLiteral("signer-v1")).toStdString(), {{"status", "SUSPENDED"}}},
        {fixtureCertSerial(QStringLiteral("signer-gt2050")).toStdString(), {{"status", "FAIL"}}},
    });
    struct Case {
        QString file;
        QString validity;
        QString result;
        bool reliable;
    };
    const std::vector<Case> cases = {
        {"p7m/note.txt.p7m", "S", "S", true},
        {"p7m/revoked-signer.txt.p7m", "C", "F", false},
        {"p7m/expired-signer.txt.p7m", "E", "U", true},
        {"p7m/v1-cert-signer.txt.p7m", "H", "F", false},
        // A refused question caches the failure entry: unclear validity, failed result.
        {"p7m/gt2050-cert-signer.txt.p7m", "U", "F", false},
        // An intact PDF signature by a good signer.
        {"signed-pdf/signed-page3.pdf", "S", "S", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Results and cached statuses are kept between the cases, which is what lets the sixth
        // file be answered without a sixth question.
        const auto [validity, result, reliable] = letters(c.file);
        EXPECT_EQ(validity, c.validity);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reliable, c.reliable);
    }
    // signer-valid signed both note.txt.p7m and signed-page3.pdf: five signers, five questions.
    EXPECT_EQ(verifyCalls(), 5);
}

TEST_F(CertificateStatusSimulatorTest, FailedCallIsCachedAndNotRepeated) {
    // The empty table names no bad certificate, so the failure can only come from the injected
    // HTTP 500.
    setTable(Json::object());
    sim->fault({{"path", "/v1/sign/signature/verifyCertificate"}, {"httpStatus", 500}, {"times", -1}});
    const auto [validity, result, reliable] = letters(QStringLiteral("p7m/note.txt.p7m"));
    EXPECT_EQ(result, QStringLiteral("F"));
    EXPECT_FALSE(reliable);
    // The failed question must leave exactly one cache entry, whose chain is then read; the check
    // also protects the index below.
    ASSERT_EQ(standalone::DocumentsSignatures::instance().certs.size(), 1u);
    EXPECT_EQ(standalone::DocumentsSignatures::instance().certs[0].chain.at(0).status,
              QStringLiteral("INDETERMINATE"));

    // With the fault gone a new question would succeed, but it would raise the count to 2. The
    // count stays at 1 only because the second file has the same signer and the cached failure is
    // used again.
    sim->clearFaults();
    letters(QStringLiteral("p7m/doc.pdf.p7m"));
    EXPECT_EQ(verifyCalls(), 1);
}

}  // namespace
