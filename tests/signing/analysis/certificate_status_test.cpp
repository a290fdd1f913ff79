// The certificate-status step: one question per distinct signer for the whole run, failed answers
// cached as such, and the status the views read back through the rows.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/localization/locale_service.h"
#include "signatures/analysis/signature_analysis.h"
#include "signing/analysis/analysis_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class CertificateStatusTest : public AnalysisTest {
protected:
    standalone::DocumentSignature firstRow(const standalone::MultidocDocument& document) {
        return standaloneRows(document.key)->signatures.at(0);
    }
};

TEST_F(CertificateStatusTest, OneQuestionPerSignerForTheWholeRun) {
    // Two signatures by Mario Rossi in one PDF (the field without /M still names its signer) and one by
    // Anna Bianchi: two questions.
    standalone::MultidocDocument pdf = standaloneDocument(
        QStringLiteral("damaged-fields.pdf"), fixture(QStringLiteral("signed-pdf/damaged-fields.pdf")));
    analyze(pdf);
    EXPECT_EQ(standaloneStatus.asked.size(), 2u);
    EXPECT_EQ(standalone::DocumentsSignatures::instance().certs.size(), 2u);

    // The same signers in other documents of either kind: no question.
    standalone::MultidocDocument p7m = standaloneDocument(
        QStringLiteral("parallel.pdf.p7m"), fixture(QStringLiteral("p7m/parallel-2-signers.pdf.p7m")));
    analyze(p7m);
    standalone::MultidocDocument second = standaloneDocument(
        QStringLiteral("two-signers.pdf"), fixture(QStringLiteral("signed-pdf/two-signers.pdf")));
    analyze(second);
    EXPECT_EQ(standaloneStatus.asked.size(), 2u);

    // The certificate sent is the signer's own, alone.
    const X509 sent = X509::fromDer(QByteArray::fromBase64(standaloneStatus.asked[0].toLatin1()));
    EXPECT_EQ(sent.serialNumber().toDecimal(), fixtureCertSerial(QStringLiteral("signer-valid")));

    const standalone::DocumentSignature row = firstRow(second);
    EXPECT_EQ(row.getCert().status, QStringLiteral("PASSED"));
    // The name is the one the signer's own certificate gives, not the status service's.
    EXPECT_EQ(row.getSignerName(), QStringLiteral("Mario Rossi"));
    EXPECT_EQ(row.verification->checkResult(row.getCert()), QStringLiteral("S"));
}

// A found signature is named by the signer's certificate it carries, whatever its page's turn and
// whether or not the status service answered; the status entry names only a signer whose certificate
// is not in the signature.
TEST_F(CertificateStatusTest, NamesTheSignerFromItsCertificateWithoutAStatusAnswer) {
    standaloneStatus.succeed = false;
    struct Case {
        const char* fixture;
        QString name;
    };
    const Case cases[] = {
        {"signed-pdf/podofosign-visible-rotate90.pdf", QStringLiteral("Mario Rossi")},
        {"signed-pdf/podofosign-visible.pdf", QStringLiteral("Mario Rossi")},
        // The common name, not the given name and surname it also holds.
        {"signed-pdf/podofosign-ecdsa.pdf", QString::fromUtf8("Zoë Niccolò Müller")},
        {"p7m/doc.pdf.p7m", QStringLiteral("Mario Rossi")},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.fixture);
        standalone::MultidocDocument document = standaloneDocument(QFileInfo(path).fileName(), fixture(path));
        analyze(document);
        const standalone::DocumentSignature row = firstRow(document);
        EXPECT_EQ(row.getSignerName(), c.name) << c.fixture;
        EXPECT_FALSE(row.getCert().serialNumber.has_value()) << c.fixture;  // no status entry for it
    }
    // Without the certificate in the signature the status entry names the signer.
    standalone::DocumentSignature row;
    row.serial = QStringLiteral("42");
    standalone::CertChain entry;
    entry.serialNumber = QStringLiteral("42");
    entry.givenName = QStringLiteral("Anna");
    entry.surName = QStringLiteral("Bianchi");
    standalone::DocumentsSignatures::instance().certs.push_back({QStringLiteral("42"), {entry}, QString()});
    EXPECT_EQ(row.getSignerName(), QStringLiteral("Anna Bianchi"));
}

TEST(CertificateSignerName, IsTheCommonNameElseGivenNameAndSurname) {
    struct Case {
        const char* subject;
        QString name;
    };
    const Case cases[] = {
        {"/C=IT/O=Org/CN=Mario Rossi/GN=Mario/SN=Rossi", QStringLiteral("Mario Rossi")},
        {"/C=IT/O=Org/CN=Studio Rossi/GN=Mario/SN=Rossi", QStringLiteral("Studio Rossi")},
        {"/C=IT/O=Org/GN=Anna/SN=Bianchi", QStringLiteral("Anna Bianchi")},
        {"/C=IT/O=Org/GN=Anna", QString()},
        {"/C=IT/O=Org", QString()},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        const QString key = folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-subj"), QString::fromUtf8(c.subject),
             QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-outform"),
             QStringLiteral("DER")});
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        const X509 certificate = X509::fromDer(openssl.readAllStandardOutput());
        EXPECT_EQ(certificateSignerName(certificate), c.name) << c.subject;
    }
}

TEST_F(CertificateStatusTest, FailedAnswerIsCachedAsIndeterminateAndNotAskedAgain) {
    standaloneStatus.succeed = false;
    standalone::MultidocDocument document =
        standaloneDocument(QStringLiteral("doc.pdf.p7m"), fixture(QStringLiteral("p7m/doc.pdf.p7m")));
    analyze(document);
    ASSERT_EQ(standaloneStatus.asked.size(), 1u);
    const auto& certs = standalone::DocumentsSignatures::instance().certs;
    ASSERT_EQ(certs.size(), 1u);
    ASSERT_EQ(certs[0].chain.size(), 1u);
    EXPECT_EQ(certs[0].chain[0].status, QStringLiteral("INDETERMINATE"));
    EXPECT_EQ(certs[0].chain[0].revocation, QString());
    EXPECT_FALSE(certs[0].chain[0].serialNumber.has_value());

    standaloneStatus.succeed = true;
    standalone::MultidocDocument again =
        standaloneDocument(QStringLiteral("note.txt.p7m"), fixture(QStringLiteral("p7m/note.txt.p7m")));
    analyze(again);
    EXPECT_EQ(standaloneStatus.asked.size(), 1u);
    // The failure entry carries no serial, so the views see the empty entry: an intact signature fails.
    const standalone::DocumentSignature row = firstRow(again);
    EXPECT_EQ(row.verification->checkResult(row.getCert()), QStringLiteral("F"));
}

TEST_F(CertificateStatusTest, AnalysesRunningAtOnceAskOnceForTheSameSigner) {
    standaloneStatus.hold();
    standalone::MultidocDocument first =
        standaloneDocument(QStringLiteral("doc.pdf.p7m"), fixture(QStringLiteral("p7m/doc.pdf.p7m")));
    standalone::MultidocDocument second =
        standaloneDocument(QStringLiteral("note.txt.p7m"), fixture(QStringLiteral("p7m/note.txt.p7m")));
    auto one = standalone::SignatureService::instance().analyze(&first);
    auto two = standalone::SignatureService::instance().analyze(&second);
    QCoreApplication::processEvents();
    EXPECT_EQ(standaloneStatus.asked.size(), 1u);
    standaloneStatus.release();
    runTask(std::move(one));
    runTask(std::move(two));
    EXPECT_EQ(standaloneStatus.asked.size(), 1u);
    EXPECT_EQ(standalone::DocumentsSignatures::instance().certs.size(), 1u);
    EXPECT_TRUE(first.analysed && second.analysed);
}

// A signer identified by subject key identifier shows and asks the serial of the certificate it names.
TEST_F(CertificateStatusTest, SignerByKeyIdentifierIsAskedWithItsCertificateSerial) {
    for (const QString& file : {QStringLiteral("external/pyhanko/sig-with-ski-sid.pdf"),
                                QStringLiteral("external/dss/counterSig.p7m")}) {
        SCOPED_TRACE(file.toStdString());
        standaloneStatus.asked.clear();
        standalone::MultidocDocument document = standaloneDocument(QFileInfo(file).fileName(), fixture(file));
        analyze(document);
        ASSERT_EQ(standaloneStatus.asked.size(), 1u);
        const X509 sent = X509::fromDer(QByteArray::fromBase64(standaloneStatus.asked[0].toLatin1()));
        const standalone::DocumentSignature row = firstRow(document);
        EXPECT_NE(row.serial, QStringLiteral("0"));
        EXPECT_EQ(row.serial, sent.serialNumber().toDecimal());
        EXPECT_EQ(row.verification->checkResult(row.getCert()), QStringLiteral("S"));
    }
}

TEST_F(CertificateStatusTest, SignerWithoutCertificateIsNotAsked) {
    standalone::MultidocDocument document = standaloneDocument(
        QStringLiteral("no-certs.txt.p7m"), fixture(QStringLiteral("p7m/no-certs.txt.p7m")));
    analyze(document);
    EXPECT_TRUE(standaloneStatus.asked.empty());
    EXPECT_TRUE(standalone::DocumentsSignatures::instance().certs.empty());
}

TEST_F(CertificateStatusTest, ProcessTwinAsksItsOwnSourceAndTracesTheSteps) {
    process::VelmoraDocument document = processDocument(
        QStringLiteral("two-signers.pdf"), fixture(QStringLiteral("signed-pdf/two-signers.pdf")));
    analyze(document);
    EXPECT_EQ(processStatus.asked.size(), 2u);
    EXPECT_TRUE(standaloneStatus.asked.empty());
    const QString serial = fixtureCertSerial(QStringLiteral("signer-valid"));
    EXPECT_TRUE(logged(QStringLiteral("ANALYZING.CERTS.6 VERIFY.PADES.CERT First|") + serial +
                       QLatin1Char('|') + serial + QStringLiteral("|NOT.FOUND|SIG.FOUND|CER.NOT.EMPTY|C:") +
                       serial + QStringLiteral("|X509|CERTS:1|MILLS:")));

    process::VelmoraDocument again = processDocument(QStringLiteral("two-signers.pdf"),
                                                     fixture(QStringLiteral("signed-pdf/two-signers.pdf")));
    analyze(again);
    EXPECT_EQ(processStatus.asked.size(), 2u);
    EXPECT_TRUE(logged(QStringLiteral("ANALYZING.CERTS.12 VERIFY.PADES.CERT First|") + serial));
    const process::DocumentSignature row = processRows(again.key)->signatures.at(0);
    EXPECT_EQ(row.getSignerName(), QStringLiteral("Fixture Signer"));
}

}  // namespace
