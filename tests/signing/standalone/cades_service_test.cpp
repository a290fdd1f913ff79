// CAdES signing with the remote signature replaced by the test CA: parallel and nested envelopes are
// checked with openssl cms -verify and with our CMS reader, names follow the modes, the envelope of a
// reloaded temporary copy is the one signed again, and every refusal leaves the document as it was.
#include "signing/standalone/cades_service.h"

#include <gtest/gtest.h>

#include "core/utils/coded_exception.h"
#include "model/signing_service/tarvos_exception.h"
#include "signatures/analysis/document_cades.h"
#include "signatures/cms/pkcs7.h"
#include "support/signing_test_support.h"

using namespace velmora;
using namespace velmora::standalone;
using test::runTask;

namespace {

// The function-local static is built on first use and lives until the program ends, so the tests
// in this file share one signer.
test::TestSigner& testSigner() {
    static test::TestSigner instance;
    return instance;
}

enum class Answer { good, otherDigest, refusal };

// Replaces only the remote step, so the envelope building, naming and error handling of signCAdES
// run for real. Set answer before signing; calls and lastDigest are read afterwards.
class CadesWithTestRemote : public CAdESService {
public:
    Answer answer = Answer::good;
    int calls = 0;
    QByteArray lastDigest;

protected:
    // The call is counted and its digest kept before the answer is chosen, so a refused call
    // counts too. Because this is a coroutine, the exception is held in the task and reaches
    // signCAdES when it awaits the result.
    QCoro::Task<QByteArray> remoteSignature(QString digestB64, bool, bool) override {
        ++calls;
        lastDigest = QByteArray::fromBase64(digestB64.toLatin1());
        if (answer == Answer::refusal)
            throw AuthenticationException(QStringLiteral("019"), QStringLiteral("Wrong one-time code"));
        // For otherDigest the signature is made over 32 'x' bytes, the length of a SHA-256 digest.
        // The answer is therefore a real signature by the test signer, just not one for the digest
        // that was requested.
        co_return testSigner().sign(answer == Answer::otherDigest ? QByteArray(32, 'x') : lastDigest);
    }
};

QByteArray p7mFixture(const QString& name) {
    return test::readFile(test::fixturePath(QStringLiteral("p7m/") + name));
}

// A document as the workspace holds it: a .p7m document carries the envelope its analysis read.
MultidocDocument document(const QString& name, const QByteArray& bytes) {
    MultidocDocument d;
    d.setFilePath(QStringLiteral("/home/user/") + name);
    d.bytes = bytes;
    // The name alone decides whether an envelope is parsed. The failure test relies on this when
    // it passes the bytes of doc.pdf.p7s under the name doc.pdf.p7m.
    if (name.endsWith(QStringLiteral(".p7m"))) d.pkcs7 = Pkcs7::fromBytes(bytes);
    return d;
}

// openssl verifies every signer (certificates not checked) and gives the content back.
QByteArray opensslVerifiedContent(const QString& path) {
    const QString out = path + QStringLiteral(".content");
    // The -noverify option drops only the certificate check, while the signatures are still
    // verified. The -binary option keeps the content free of text conversion, which matters
    // because callers compare the result byte for byte.
    const auto run = test::runTool(QStringLiteral("openssl"), {"cms", "-verify", "-noverify", "-binary",
                                                               "-inform", "DER", "-in", path, "-out", out});
    // These checks cannot be ASSERT macros, because a fatal assertion returns without a value and
    // this function has to return one. After a failed run the caller's own comparison is still
    // made.
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Verification successful"))) << run.output.toStdString();
    return test::readFile(out);
}

QString outputPath(const QString& name) {
    return test::testOutputDir(QStringLiteral("cades_service")) + QLatin1Char('/') + name;
}

TEST(CAdESService, ParallelOnAPdfBecomesANewEnvelopeAroundIt) {
    const QByteArray pdf = p7mFixture(QStringLiteral("doc.pdf"));
    MultidocDocument doc = document(QStringLiteral("contract.pdf"), pdf);
    CAdESField field;
    field.type = CAdESSignatureType::parallel;
    CadesWithTestRemote service;
    const QByteArray p7m = runTask(service.signCAdES(&doc, &field));

    // The field is also an output. A plain PDF has no envelope to add a signer to, so the service
    // changes the requested parallel to matrioska, and the caller reads from the field what was
    // really done.
    EXPECT_EQ(field.type, CAdESSignatureType::matrioska);
    EXPECT_EQ(doc.signedName, QStringLiteral("contract.pdf.p7m"));
    EXPECT_EQ(*doc.bytes, pdf);
    const QString path = outputPath(doc.signedName);
    test::writeFile(path, p7m);
    EXPECT_EQ(opensslVerifiedContent(path), pdf);
    const Pkcs7 envelope = Pkcs7::fromDer(p7m);
    EXPECT_EQ(envelope.signersInfo().size(), 1u);
    EXPECT_EQ(envelope.version(), 1);
}

TEST(CAdESService, ParallelOnAP7mAddsASignerOverTheSameContent) {
    const QByteArray original = p7mFixture(QStringLiteral("doc.pdf.p7m"));
    MultidocDocument doc = document(QStringLiteral("report.pdf.p7m"), original);
    CAdESField field;
    field.type = CAdESSignatureType::parallel;
    CadesWithTestRemote service;
    const QByteArray p7m = runTask(service.signCAdES(&doc, &field));

    EXPECT_EQ(field.type, CAdESSignatureType::parallel);
    // The suffix goes before the content's extension, not at the end: report.pdf.p7m becomes
    // report-signed.pdf.p7m. The number of .p7m endings stays equal to the number of envelopes.
    EXPECT_EQ(doc.signedName, QStringLiteral("report-signed.pdf.p7m"));
    const QString path = outputPath(doc.signedName);
    test::writeFile(path, p7m);
    EXPECT_EQ(opensslVerifiedContent(path), p7mFixture(QStringLiteral("doc.pdf")));

    const Pkcs7 envelope = Pkcs7::fromDer(p7m);
    const auto signers = envelope.signersInfo();
    ASSERT_EQ(signers.size(), 2u);
    // The existing signer first, unchanged; the new one last.
    EXPECT_EQ(signers[0].signerInfo().toDer(),
              Pkcs7::fromDer(original).signersInfo()[0].signerInfo().toDer());
    // Ties the second signer to this run: its message digest attribute must be the very digest
    // that was handed to the remote call.
    EXPECT_EQ(signers[1].messageDigest(), service.lastDigest);
}

// Beside the outer signers of three nested envelopes: the new file keeps its three levels, and under its
// name the innermost content is still a PDF, the content it holds.
TEST(CAdESService, ParallelOnNestedEnvelopesKeepsTheContentsNameAndType) {
    const QByteArray original = p7mFixture(QStringLiteral("nested.pdf.p7m.p7m.p7m"));
    MultidocDocument doc = document(QStringLiteral("nested.pdf.p7m.p7m.p7m"), original);
    CAdESField field;
    field.type = CAdESSignatureType::parallel;
    CadesWithTestRemote service;
    const QByteArray p7m = runTask(service.signCAdES(&doc, &field));
    EXPECT_EQ(doc.signedName, QStringLiteral("nested-signed.pdf.p7m.p7m.p7m"));

    MultidocDocument reopened = document(doc.signedName, p7m);
    DocumentCades levels;
    levels.bytes = p7m;
    levels.analyze();
    // A fatal check, because the level count is the index used by the lookups that follow.
    ASSERT_EQ(levels.levels, 3);
    // Level 3 is the innermost one, so three .p7m endings come off: nested-signed.pdf.p7m.p7m.p7m
    // gives nested-signed.pdf.
    EXPECT_EQ(reopened.getFileNameLevel(levels.levels), QStringLiteral("nested-signed.pdf"));
    EXPECT_EQ(reopened.getFileRealNameLevel(levels.levels, levels.levels),
              QStringLiteral("nested-signed.pdf"));
    EXPECT_EQ(levels.extractLevel(levels.levels), p7mFixture(QStringLiteral("doc.pdf")));
}

TEST(CAdESService, MatrioskaWrapsTheWholeEarlierFile) {
    const QByteArray original = p7mFixture(QStringLiteral("doc.pdf.p7m"));
    MultidocDocument doc = document(QStringLiteral("report.pdf.p7m"), original);
    // The type is left unset, and the checks below show that the default is the nested mode.
    CAdESField field;
    CadesWithTestRemote service;
    const QByteArray p7m = runTask(service.signCAdES(&doc, &field));

    EXPECT_EQ(doc.signedName, QStringLiteral("report.pdf.p7m.p7m"));
    const QString path = outputPath(doc.signedName);
    test::writeFile(path, p7m);
    // Openssl opens only the outer envelope, so the content it returns is the complete earlier
    // .p7m file and not the PDF inside it.
    EXPECT_EQ(opensslVerifiedContent(path), original);
    EXPECT_EQ(Pkcs7::fromDer(p7m).encapsulatedContent(), original);
}

// The held envelope has one signer, the temporary signed copy two: the copy's signers are kept.
TEST(CAdESService, ParallelAfterReloadSignsTheEnvelopeOfTheReloadedCopy) {
    MultidocDocument doc =
        document(QStringLiteral("report.pdf.p7m"), p7mFixture(QStringLiteral("doc.pdf.p7m")));
    const QString temporary = outputPath(QStringLiteral("temporary-report.pdf.p7m"));
    test::writeFile(temporary, p7mFixture(QStringLiteral("parallel-2-signers.pdf.p7m")));
    doc.temporaryPath = temporary;
    CAdESField field;
    field.type = CAdESSignatureType::parallel;
    CadesWithTestRemote service;
    const QByteArray p7m = runTask(service.signCAdES(&doc, &field));

    // The prefix keeps this result apart from the one that the other parallel test on
    // report.pdf.p7m writes to the same folder.
    const QString path = outputPath(QStringLiteral("reloaded-") + doc.signedName);
    test::writeFile(path, p7m);
    EXPECT_EQ(opensslVerifiedContent(path), p7mFixture(QStringLiteral("doc.pdf")));
    // Two signers in the temporary copy plus the new one make 3. Signing the envelope held in
    // memory would have given 1 + 1 = 2.
    EXPECT_EQ(Pkcs7::fromDer(p7m).signersInfo().size(), 3u);
}

TEST(CAdESService, FailuresEmptyTheSignedNameAndKeepTheBytes) {
    struct Case {
        const char* name;
        const char* fixture;
        CAdESSignatureType type;
        Answer answer;
        const char* code;
    };
    const Case cases[] = {
        // A detached envelope holds no content to sign in parallel.
        {"doc.pdf.p7m", "doc.pdf.p7s", CAdESSignatureType::parallel, Answer::good, "C.CADES.SIGN"},
        {"report.pdf.p7m", "doc.pdf.p7m", CAdESSignatureType::parallel, Answer::otherDigest, "C.CADES.SIGN"},
        {"contract.pdf", "doc.pdf", CAdESSignatureType::matrioska, Answer::otherDigest, "C.CADES.SIGN"},
        {"contract.pdf", "doc.pdf", CAdESSignatureType::matrioska, Answer::refusal, "019"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = p7mFixture(QString::fromLatin1(c.fixture));
        MultidocDocument doc = document(QString::fromLatin1(c.name), bytes);
        // A name left over from an earlier signing. Without it the later check for an empty name
        // would pass even if a failure cleared nothing.
        doc.signedName = QStringLiteral("earlier.pdf.p7m");
        CAdESField field;
        field.type = c.type;
        CadesWithTestRemote service;
        service.answer = c.answer;
        try {
            runTask(service.signCAdES(&doc, &field));
            // ADD_FAILURE does not leave the function as FAIL would, so the state checks below and
            // the remaining rows still run.
            ADD_FAILURE() << c.fixture << " was signed";
        } catch (const TarvosException& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.fixture;
            // A refusal must arrive with the service's own code and text, whereas the other rows
            // end in the general C.CADES.SIGN code.
            if (c.answer == Answer::refusal) {
                EXPECT_EQ(e.message(), QStringLiteral("Wrong one-time code"));
            }
        }
        EXPECT_TRUE(doc.signedName.isEmpty()) << c.fixture;
        EXPECT_EQ(*doc.bytes, bytes) << c.fixture;
    }
}

TEST(CAdESService, DocumentWithoutContentFailsBeforeTheRemoteCall) {
    // The bytes are never assigned, so the document has a path but nothing to sign. The zero call
    // count at the end shows that no remote signature is spent on it.
    MultidocDocument doc;
    doc.setFilePath(QStringLiteral("/home/user/empty.pdf"));
    CAdESField field;
    CadesWithTestRemote service;
    EXPECT_THROW(runTask(service.signCAdES(&doc, &field)), TarvosException);
    EXPECT_EQ(service.calls, 0);
}

}  // namespace
