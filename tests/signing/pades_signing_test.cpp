// PAdES signing runs of both interfaces with the remote signature replaced by the test CA: the flags sent
// per field, the progress, the signed name, the check of the returned CMS against the digest sent, and
// that a failed run leaves the document as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <optional>

#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/x509/x509.h"
#include "signing/process/pades_service.h"
#include "signing/standalone/pades_service.h"
#include "support/pool_held.h"
#include "support/service_reset.h"
#include "support/signing_test_support.h"

using namespace velmora;
using test::runTask;

namespace {

test::TestSigner& testSigner() {
    static test::TestSigner instance;
    return instance;
}

// What the stand-in of the remote service answers.
enum class Answer { good, otherDigest, notCms, refusal, failSecond };

struct RemoteCall {
    QByteArray digest;
    bool timestamp;
    bool ltv;
};

// The twin with its remote signature replaced; everything else is the twin's own.
template <typename Service, typename Progress>
class WithTestRemote : public Service {
public:
    explicit WithTestRemote(Progress& progress) : Service(progress) {}
    QCoro::Task<QByteArray> sign(QByteArray digest) override {
        calls.push_back({digest, this->timestamp(), this->ltv()});
        switch (answer) {
            case Answer::otherDigest:
                co_return testSigner().sign(QByteArray(32, 'x'));
            case Answer::notCms:
                co_return QByteArray("this is no CMS");
            case Answer::refusal:
                throw AuthenticationException(QStringLiteral("019"), QStringLiteral("Wrong one-time code"));
            case Answer::failSecond:
                if (calls.size() == 2) co_return testSigner().sign(QByteArray(32, 'x'));
                co_return testSigner().sign(digest);
            case Answer::good:
                break;
        }
        const QByteArray cms = testSigner().sign(digest);
        cmsSizes.push_back(cms.size());
        co_return cms;
    }
    Answer answer = Answer::good;
    std::vector<RemoteCall> calls;
    std::vector<qsizetype> cmsSizes;
};

using StandalonePades = WithTestRemote<standalone::PAdESService, standalone::SignProgressStatus>;
using ProcessPades = WithTestRemote<process::PAdESService, process::StreamCompleting>;

QByteArray minimalPdf() {
    return test::readFile(test::fixturePath(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")));
}

std::vector<PAdESField> twoFields() {
    const QByteArray image = test::pngBytes(test::asymmetricImage());
    PAdESField first(1, PageRotation::none, QStringLiteral("Signature1"), image, 60, 80, 150, 45);
    first.reason = QStringLiteral("Approved");
    first.timestamp = true;
    PAdESField second(1, PageRotation::none, QStringLiteral("Signature2"), image, 60, 300, 150, 45);
    second.ltv = true;
    return {first, second};
}

class StandalonePadesTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto& signer = standalone::Signer::instance();
        signer.givenName = QStringLiteral("Mario");
        signer.surname = QStringLiteral("Rossi");
        signer.certificate.certificates.emplace_back(X509::fromDer(testSigner().certificateDer()));
        progress.init(2);
        document.setFilePath(QStringLiteral("/tmp/contract.PDF"));
        document.bytes = minimalPdf();
    }

    standalone::SignProgressStatus progress;
    standalone::MultidocDocument document;
};

TEST_F(StandalonePadesTest, SignsEachFieldWithItsOwnFlagsAndNamesTheResult) {
    StandalonePades service(progress);
    const QByteArray input = *document.bytes;
    const QByteArray output = runTask(service.signFields(&document, twoFields()));

    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_TRUE(service.calls[0].timestamp);
    EXPECT_FALSE(service.calls[0].ltv);
    EXPECT_FALSE(service.calls[1].timestamp);
    EXPECT_TRUE(service.calls[1].ltv);
    EXPECT_EQ(service.calls[0].digest.size(), 32);
    EXPECT_DOUBLE_EQ(progress.percent, 1.0);
    EXPECT_EQ(document.signedName, QStringLiteral("contract-signed.pdf"));
    EXPECT_EQ(*document.bytes, input);
    EXPECT_TRUE(output.startsWith(input));

    const QString path =
        test::testOutputDir(QStringLiteral("pades_signing")) + QStringLiteral("/contract-signed.pdf");
    test::writeFile(path, output);
    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 2u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0] && verdicts.valid[1]) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.output.contains(QStringLiteral("Signer full Distinguished Name")));
}

// A CMS over another digest, or no CMS at all, would be a broken signature reported as signed.
TEST_F(StandalonePadesTest, RefusesACmsThatDoesNotSignTheDigestSent) {
    for (Answer answer : {Answer::otherDigest, Answer::notCms, Answer::failSecond}) {
        StandalonePades service(progress);
        service.answer = answer;
        const QByteArray input = *document.bytes;
        try {
            runTask(service.signFields(&document, twoFields()));
            ADD_FAILURE() << "signed with a bad CMS";
        } catch (const TarvosException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("C.PADES.SIGN"));
        }
        EXPECT_EQ(*document.bytes, input);
        EXPECT_TRUE(document.signedName.isEmpty());
    }
}

TEST_F(StandalonePadesTest, RemoteRefusalPassesThroughAndChangesNothing) {
    StandalonePades service(progress);
    service.answer = Answer::refusal;
    EXPECT_THROW(runTask(service.signFields(&document, twoFields())), AuthenticationException);
    EXPECT_EQ(*document.bytes, minimalPdf());
    EXPECT_TRUE(document.signedName.isEmpty());
}

TEST_F(StandalonePadesTest, FailsClearlyWithoutCertificateBytesOrPage) {
    {
        StandalonePades service(progress);
        std::vector<PAdESField> fields = twoFields();
        fields[1].page = 2;  // the document has one page
        EXPECT_THROW(runTask(service.signFields(&document, fields)), SignatureException);
        EXPECT_EQ(service.calls.size(), 1u);
        EXPECT_TRUE(document.signedName.isEmpty());
    }
    {
        StandalonePades service(progress);
        standalone::MultidocDocument empty;
        empty.setFilePath(QStringLiteral("/tmp/none.pdf"));
        EXPECT_THROW(runTask(service.signFields(&empty, twoFields())), SignatureException);
        EXPECT_TRUE(service.calls.empty());
    }
    {
        standalone::Signer::instance().certificate.certificates.clear();
        StandalonePades service(progress);
        EXPECT_THROW(runTask(service.signFields(&document, twoFields())), SignatureException);
        EXPECT_TRUE(service.calls.empty());
    }
}

// The room for each CMS comes from the signer's chain on the account and what a service may add to it
// (a time-stamp token included, asked for or not), never less than the least room. Every field of a run
// gets the same room, whether it asks for a time-stamp or not.
TEST_F(StandalonePadesTest, SizesTheRoomForEachCmsFromTheSignersChain) {
    standalone::Signer::instance().certificate.certificates.emplace_back(
        X509::fromDer(testSigner().caCertificateDer()));
    const QByteArray image = test::pngBytes(test::asymmetricImage());
    PAdESField plain(1, PageRotation::none, QStringLiteral("Signature1"), image, 60, 80, 150, 45);
    PAdESField stamped(1, PageRotation::none, QStringLiteral("Signature2"), image, 60, 300, 150, 45);
    stamped.timestamp = true;
    PAdESField plainAgain(1, PageRotation::none, QStringLiteral("Signature3"), image, 260, 80, 150, 45);
    StandalonePades service(progress);
    const QByteArray output = runTask(service.signFields(&document, {plain, stamped, plainAgain}));

    static const QRegularExpression contents(QStringLiteral("/Contents\\s*<([0-9A-F]+)>"));
    std::vector<qsizetype> rooms;
    for (auto it = contents.globalMatch(QString::fromLatin1(output)); it.hasNext();)
        rooms.push_back(it.next().capturedLength(1) / 2);
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0], PAdESSigning::reservedSize({X509::fromDer(testSigner().certificateDer()),
                                                    X509::fromDer(testSigner().caCertificateDer())},
                                                   false));
    EXPECT_GE(rooms[0], PAdESSigning::kLeastRoom);
    EXPECT_EQ(rooms[1], rooms[0]);
    EXPECT_EQ(rooms[2], rooms[0]);
    EXPECT_EQ(service.calls.size(), 3u);
}

// The document is prepared, hashed and written on the pool, never on the caller's thread (a large scan
// would hold the window for as long): while the pool is taken, the run waits, the window's loop turns, and
// nothing is asked of the service; once the pool is free, the run ends as it would have.
TEST_F(StandalonePadesTest, TheDocumentIsWorkedOnThePoolWhileTheCallersLoopTurns) {
    std::vector<PAdESField> fields = twoFields();
    for (PAdESField& field : fields) field.image.clear();  // no image: nothing else to wait for
    StandalonePades service(progress);
    std::optional<QCoro::Task<QByteArray>> signing;
    {
        const test::PoolHeld held;
        signing.emplace(service.signFields(&document, fields));
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(service.calls.empty());
        EXPECT_TRUE(document.signedName.isEmpty());
    }
    const QByteArray output = runTask(std::move(*signing));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(document.signedName, QStringLiteral("contract-signed.pdf"));
    const QString path =
        test::testOutputDir(QStringLiteral("pades_signing")) + QStringLiteral("/on-the-pool-signed.pdf");
    test::writeFile(path, output);
    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 2u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0] && verdicts.valid[1]) << verdicts.output.toStdString();
}

TEST_F(StandalonePadesTest, NoFieldsGiveTheBytesUnchangedAndTheSignedName) {
    StandalonePades service(progress);
    EXPECT_EQ(runTask(service.signFields(&document, {})), minimalPdf());
    EXPECT_EQ(document.signedName, QStringLiteral("contract-signed.pdf"));
}

// The suite's name is the signing service under test, so the test resets the services by the free call.
TEST(ProcessPades, SignsWithTheBeansNameAndRefusesAForeignCmsAsPlatformFailure) {
    test::resetServices();
    auto& bean = process::SignerBean::instance();
    bean.givenName = QStringLiteral("Anna");
    bean.surname = QStringLiteral("Bianchi");
    bean.certificate.certificates.emplace_back(X509::fromDer(testSigner().certificateDer()));
    process::StreamCompleting progress;
    progress.init(2);
    process::VelmoraDocument document;
    document.setFilePath(QStringLiteral("C:\\case\\offer.pdf"));
    document.bytes = minimalPdf();

    ProcessPades service(progress);
    const QByteArray output = runTask(service.signFields(&document, twoFields()));
    EXPECT_EQ(document.signedName, QStringLiteral("offer-signed.pdf"));
    EXPECT_DOUBLE_EQ(progress.percent, 1.0);
    EXPECT_TRUE(output.contains("/Name(Anna Bianchi)"));

    document.signedName.clear();
    ProcessPades refused(progress);
    refused.answer = Answer::otherDigest;
    try {
        runTask(refused.signFields(&document, twoFields()));
        ADD_FAILURE() << "signed with a foreign CMS";
    } catch (const CalvixException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("A.CALL"));
    }
    EXPECT_TRUE(document.signedName.isEmpty());
    test::resetServices();
}

}  // namespace
