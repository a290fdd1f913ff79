// The two-phase PDF signature writer: signatures written into PDFs of several structures (classic xref,
// xref stream, already signed by pdfsig or podofosign) are checked by tools nobody here wrote, the
// input stays a byte-exact prefix, the update links to the previous revision, field names stay unique,
// the appearance stands upright on rotated pages (rendered with Poppler), and refusals change nothing.
#include "signatures/pdf/pdf_signature_writer.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>

#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"
#include "support/signing_test_support.h"

using namespace velmora;
using velmora::test::TestSigner;

namespace {

TestSigner& signer() {
    static TestSigner instance;
    return instance;
}

PdfSignatureRequest request(const QString& name, int page = 0, int rotation = 0) {
    PdfSignatureRequest r;
    r.pageIndex = page;
    r.rotation = rotation;
    r.fieldName = name;
    r.image = test::asymmetricImage();
    r.x = 100;
    r.y = 200;
    r.w = 150;
    r.h = 45;
    r.signedName = QStringLiteral("Mario Rossi");
    r.reason = QStringLiteral("Contract approval");
    r.signingTime = QDateTime::currentDateTime();
    return r;
}

QByteArray signOnce(const QByteArray& input, const PdfSignatureRequest& r) {
    PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, r);
    const QByteArray cms = signer().sign(prepared.digest);
    return PdfSignatureWriter::embed(std::move(prepared), cms);
}

QByteArray fixture(const QString& name) {
    return test::readFile(test::fixturePath(QStringLiteral("pdf/") + name));
}

qint64 lastStartXref(const QByteArray& bytes) {
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    return startxref.match(QString::fromLatin1(bytes)).captured(1).toLongLong();
}

// The /Prev of the last trailer of `bytes`, -1 when it has none.
qint64 lastPrev(const QByteArray& bytes) {
    const QByteArray tail = bytes.mid(bytes.lastIndexOf("trailer"));
    static const QRegularExpression prev(QStringLiteral("/Prev\\s+(\\d+)"));
    const auto m = prev.match(QString::fromLatin1(tail));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct InputCase {
    const char* file;
    int signaturesBefore;
};

class SignedByOutsideTools : public ::testing::TestWithParam<InputCase> {};

// Two fields signed one after the other: every signature (earlier ones by other tools included) is
// valid for pdfsig and for the openssl check, qpdf finds nothing, each input is a prefix of its output
// and each update's trailer links to the revision before.
TEST_P(SignedByOutsideTools, TwoFieldsStayValidWithEarlierSignatures) {
    const InputCase c = GetParam();
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer"));
    const QByteArray input = fixture(QString::fromLatin1(c.file));

    const QByteArray once = signOnce(input, request(QStringLiteral("Signature1")));
    const QByteArray twice = signOnce(once, request(QStringLiteral("Signature2")));
    ASSERT_TRUE(once.startsWith(input));
    ASSERT_TRUE(twice.startsWith(once));
    EXPECT_EQ(lastPrev(once), lastStartXref(input));
    EXPECT_EQ(lastPrev(twice), lastStartXref(once));

    const QString path =
        out + QStringLiteral("/") + QString::fromLatin1(c.file).replace(".pdf", "-signed.pdf");
    test::writeFile(path, twice);
    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), size_t(c.signaturesBefore + 2)) << verdicts.output.toStdString();
    for (bool valid : verdicts.valid) EXPECT_TRUE(valid) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.fieldNames.contains(QStringLiteral("Signature1")));
    EXPECT_TRUE(verdicts.fieldNames.contains(QStringLiteral("Signature2")));
    EXPECT_NE(verdicts.output.indexOf(QStringLiteral("ETSI.CAdES.detached")), -1);

    const auto openssl = test::opensslCrossCheck(path);
    EXPECT_EQ(openssl.checked, c.signaturesBefore + 2) << openssl.output.toStdString();
    EXPECT_EQ(openssl.verified, openssl.checked) << openssl.output.toStdString();

    const auto qpdf = test::qpdfCheck(path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, SignedByOutsideTools,
                         ::testing::Values(InputCase{"minimal-1.4-classic-xref.pdf", 0},
                                           InputCase{"qpdf-objstm-xrefstream.pdf", 0},
                                           InputCase{"pdfsig-existing-field-etsi.pdf", 1},
                                           InputCase{"podofosign-2sig.pdf", 2}),
                         [](const auto& info) {
                             return QString::fromLatin1(info.param.file)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .remove(QLatin1Char('-'))
                                 .toStdString();
                         });

// An incremental update that draws `text` on page 1 of the minimal fixture (page object 3, content 5), as
// an editor adding a text box does: a new content stream appended to the page's /Contents.
QByteArray drawTextOnPageOne(const QByteArray& pdf, const QByteArray& text) {
    const qsizetype body = pdf.indexOf("obj", pdf.lastIndexOf("\n3 0 obj") + 1) + 3;
    QByteArray page = pdf.mid(body, pdf.indexOf("endobj", body) - body).trimmed();
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    QRegularExpressionMatchIterator sizes = size.globalMatch(QString::fromLatin1(pdf));
    int next = 0;
    while (sizes.hasNext()) next = sizes.next().captured(1).toInt();
    page.replace("/Contents 5 0 R", "/Contents [5 0 R " + QByteArray::number(next) + " 0 R]");
    const QByteArray stream = "BT /F1 14 Tf 72 700 Td (" + text + ") Tj ET";
    QByteArray out = pdf;
    const qint64 streamAt = out.size();
    out += QByteArray::number(next) + " 0 obj\n<< /Length " + QByteArray::number(stream.size()) +
           " >>\nstream\n" + stream + "\nendstream\nendobj\n";
    const qint64 pageAt = out.size();
    out += "3 0 obj\n" + page + "\nendobj\n";
    const qint64 xref = out.size();
    out += "xref\n3 1\n" + QByteArray::number(pageAt).rightJustified(10, '0') + " 00000 n \n" +
           QByteArray::number(next) + " 1\n" + QByteArray::number(streamAt).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<< /Size " + QByteArray::number(next + 1) + " /Root 1 0 R /Prev " +
           QByteArray::number(lastStartXref(pdf)) + " >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return out;
}

// The integrity our own analysis gives each signature of `pdf`, in field order.
std::vector<bool> analysedIntegrity(const QByteArray& pdf) {
    standalone::DocumentPades pades;
    pades.bytes = pdf;
    pades.parse();
    std::vector<bool> intact;
    for (auto& record : pades.signatures) {
        try {
            pades.validateSignature(record);
        } catch (const SignatureException&) {
        }
        intact.push_back(record.integrity);
    }
    return intact;
}

// A document this program signed shows its signature not intact once something draws on the page after
// signing, or once another tool rewrites the file; a second signature by this program leaves both intact.
TEST(PdfSignatureWriter, OwnSignatureFailsOnceTheDocumentChangesAndHoldsUnderASecondSignature) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer"));
    const QByteArray signedOnce = signOnce(fixture("minimal-1.4-classic-xref.pdf"), request("Signature1"));
    ASSERT_EQ(analysedIntegrity(signedOnce), std::vector<bool>{true});

    const QByteArray drawn = drawTextOnPageOne(signedOnce, "Amount: 900 EUR");
    test::writeFile(out + QStringLiteral("/signed-then-drawn.pdf"), drawn);
    EXPECT_EQ(test::qpdfCheck(out + QStringLiteral("/signed-then-drawn.pdf")).exitCode, 0);
    EXPECT_EQ(analysedIntegrity(drawn), std::vector<bool>{false});

    test::writeFile(out + QStringLiteral("/signed.pdf"), signedOnce);
    const test::ToolRun rewrite =
        test::runTool(QStringLiteral("qpdf"),
                      {out + QStringLiteral("/signed.pdf"), out + QStringLiteral("/signed-then-qpdf.pdf")});
    ASSERT_EQ(rewrite.exitCode, 0) << rewrite.output.toStdString();
    EXPECT_EQ(analysedIntegrity(test::readFile(out + QStringLiteral("/signed-then-qpdf.pdf"))),
              std::vector<bool>{false});

    const QByteArray signedTwice = signOnce(signedOnce, request(QStringLiteral("Signature2")));
    EXPECT_EQ(analysedIntegrity(signedTwice), (std::vector<bool>{true, true}));
}

TEST(PdfSignatureWriter, SignatureDictionaryCarriesNameReasonTimeAndEtsiSubFilter) {
    const QByteArray signedPdf = signOnce(fixture("minimal-1.4-classic-xref.pdf"), request("Signature1"));
    const QString update = QString::fromLatin1(signedPdf.mid(1006));
    EXPECT_TRUE(update.contains(QStringLiteral("/SubFilter/ETSI.CAdES.detached")));
    EXPECT_FALSE(update.contains(QStringLiteral("adbe.pkcs7.detached")));
    EXPECT_TRUE(update.contains(QStringLiteral("/Name(Mario Rossi)")));
    EXPECT_TRUE(update.contains(QStringLiteral("/Reason(Contract approval)")));
    EXPECT_TRUE(update.contains(QRegularExpression(QStringLiteral("/M\\(D:\\d{14}"))));
    EXPECT_TRUE(update.contains(QStringLiteral("/SigFlags 3")));
    // The appearance image with its soft mask.
    EXPECT_TRUE(update.contains(QStringLiteral("/SMask")));
}

// An input whose last xref section is a stream: PoDoFo's update alone would have no /Prev.
TEST(PdfSignatureWriter, UpdateAfterXrefStreamLinksToPreviousRevision) {
    const QByteArray input = fixture("qpdf-objstm-xrefstream.pdf");
    const QByteArray signedPdf = signOnce(input, request("Signature1"));
    EXPECT_EQ(lastPrev(signedPdf), lastStartXref(input));
}

TEST(PdfSignatureWriter, FieldRectFollowsShownRotation) {
    struct Case {
        int rotation;
        PdfFieldRect expected;
    };
    const Case cases[] = {
        {0, {100, 200, 150, 45}},   {90, {200, 592, 45, 150}},  {180, {345, 597, 150, 45}},
        {270, {350, 100, 45, 150}}, {-90, {350, 100, 45, 150}},
    };
    for (const Case& c : cases) {
        const PdfFieldRect r = PdfSignatureWriter::fieldRect(c.rotation, 595, 842, 100, 200, 150, 45);
        EXPECT_DOUBLE_EQ(r.left, c.expected.left) << c.rotation;
        EXPECT_DOUBLE_EQ(r.top, c.expected.top) << c.rotation;
        EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.rotation;
        EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.rotation;
    }
}

TEST(PdfSignatureWriter, FreeFieldNameCountsUp) {
    const QStringList taken = {"Signature1", "Signature2", "Sig"};
    EXPECT_EQ(PdfSignatureWriter::freeFieldName("Signature3", taken), "Signature3");
    EXPECT_EQ(PdfSignatureWriter::freeFieldName("Signature1", taken), "Signature3");
    EXPECT_EQ(PdfSignatureWriter::freeFieldName("Sig", taken), "Sig2");
}

// The document already holds a field "Signature1" (empty, or signed by pdfsig): ours gets the next name.
TEST(PdfSignatureWriter, NeverReusesAFieldName) {
    for (const char* file : {"acroform-empty-sigfield.pdf", "pdfsig-existing-field-etsi.pdf"}) {
        const QByteArray input = fixture(file);
        ASSERT_TRUE(PdfSignatureWriter::fieldNames(input).contains("Signature1")) << file;
        PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, request("Signature1"));
        EXPECT_EQ(prepared.fieldName, "Signature2") << file;
        const QByteArray signedPdf = PdfSignatureWriter::embed(prepared, signer().sign(prepared.digest));
        const QStringList names = PdfSignatureWriter::fieldNames(signedPdf);
        EXPECT_EQ(names.count("Signature1"), 1) << file;
        EXPECT_EQ(names.count("Signature2"), 1) << file;
    }
}

// A run writes its fields into one copy of the document and carries the digest of what is already there:
// its output is what the two phases give field after field (outside what differs from one moment to the
// next: the CMS, PoDoFo's dates and the file identifier), a refused field leaves the run's document as it
// was, and every signature holds for pdfsig and the openssl check.
TEST(PdfSignatureRun, SignsLikeTheTwoPhasesFieldAfterFieldAndSurvivesARefusedField) {
    const auto masked = [](const QByteArray& pdf) {
        static const QRegularExpression moments(
            QStringLiteral("/Contents\\s*<[0-9A-F]+>|\\(D:\\d{14}[^)]*\\)|/ID\\s*\\[[^\\]]*\\]"));
        return QString::fromLatin1(pdf).replace(moments, QStringLiteral("#"));
    };
    const QByteArray input = fixture("qpdf-objstm-xrefstream.pdf");
    PdfSignatureRun run(input, 2);
    PreparedPdfSignature first = run.prepare(request("Signature1"));
    EXPECT_TRUE(first.bytes.isEmpty());
    run.embed(first, signer().sign(first.digest));
    const QByteArray afterFirst = run.bytes();
    EXPECT_THROW(run.prepare(request("Signature2", 5)), SignatureException);
    EXPECT_EQ(run.bytes(), afterFirst);
    const PreparedPdfSignature second = run.prepare(request("Signature2"));
    run.embed(second, signer().sign(second.digest));
    const QByteArray output = run.takeBytes();

    EXPECT_TRUE(output.startsWith(input));
    EXPECT_EQ(masked(output),
              masked(signOnce(signOnce(input, request("Signature1")), request("Signature2"))));
    const QString path = test::testOutputDir(QStringLiteral("pdf_signature_writer")) + "/run-two-fields.pdf";
    test::writeFile(path, output);
    const auto verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 2u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0] && verdicts.valid[1]) << verdicts.output.toStdString();
    const auto openssl = test::opensslCrossCheck(path);
    EXPECT_EQ(openssl.verified, 2) << openssl.output.toStdString();
}

TEST(PdfSignatureWriter, CmsLargerThanTheReservedSpaceFailsWithoutTruncating) {
    PdfSignatureRequest r = request("Signature1");
    r.reservedSize = 2048;
    PreparedPdfSignature prepared = PdfSignatureWriter::prepare(fixture("minimal-1.4-classic-xref.pdf"), r);
    EXPECT_EQ(prepared.capacity(), 2048);
    const QByteArray cms = signer().sign(prepared.digest);
    ASSERT_GT(cms.size(), 2048);
    try {
        PdfSignatureWriter::embed(prepared, cms);
        FAIL() << "a CMS that does not fit was embedded";
    } catch (const SignatureException& e) {
        EXPECT_TRUE(e.message().contains("does not fit")) << e.message().toStdString();
    }
}

TEST(PdfSignatureWriter, RefusesWhatItCannotSignClearly) {
    struct Case {
        const char* file;
        int page;
        const char* text;
    };
    const Case cases[] = {
        {"minimal-1.4-classic-xref.pdf", 1, "Page 2 is outside the document (1 pages)"},
        {"minimal-1.4-classic-xref.pdf", -1, "outside the document"},
        {"truncated.pdf", 0, "cannot be read as a PDF"},
        {"encrypted-owner-only-aes256.pdf", 0, "encrypted"},
        {"encrypted-user-password-aes128.pdf", 0,
         "The document is protected by a password and cannot be signed"},
    };
    for (const Case& c : cases) {
        const QByteArray input = fixture(c.file);
        const QByteArray copy = input;
        try {
            PdfSignatureWriter::prepare(input, request("Signature1", c.page));
            ADD_FAILURE() << c.file << " page " << c.page << " was signed";
        } catch (const SignatureException& e) {
            EXPECT_EQ(e.code(), "PDF.SIGN");
            EXPECT_TRUE(e.message().contains(c.text)) << e.message().toStdString();
        }
        EXPECT_EQ(input, copy);
    }
    EXPECT_THROW(PdfSignatureWriter::prepare(QByteArray("not a pdf"), request("Signature1")),
                 SignatureException);
}

// PoDoFo reports what it finds wrong in a document on the console unless told not to: signing, and
// refusing damaged input, print nothing.
TEST(PdfSignatureWriter, PrintsNothingOnTheConsole) {
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    std::fflush(stderr);
    std::fflush(stdout);
    const int savedErr = dup(2);
    const int savedOut = dup(1);
    dup2(captured.handle(), 2);
    dup2(captured.handle(), 1);
    signOnce(fixture("qpdf-objstm-xrefstream.pdf"), request("Signature1"));
    for (const char* damaged : {"truncated.pdf", "encrypted-owner-only-aes256.pdf"})
        EXPECT_THROW(PdfSignatureWriter::prepare(fixture(damaged), request("Signature1")),
                     SignatureException);
    std::fflush(stderr);
    std::fflush(stdout);
    dup2(savedErr, 2);
    dup2(savedOut, 1);
    close(savedErr);
    close(savedOut);
    captured.seek(0);
    EXPECT_EQ(captured.readAll(), QByteArray());
}

// On pages shown rotated, the field lands where it was placed on the shown page and its image stands
// upright: rendered with Poppler (which applies /Rotate), the green quarter is at the field's top-left
// and the blue band at its bottom. The renderings are kept for a person to look at.
TEST(PdfSignatureWriter, AppearanceStandsUprightOnRotatedPages) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_rotation"));
    struct Case {
        const char* file;
        int page;
        int rotation;
    };
    const Case cases[] = {
        {"minimal-1.4-classic-xref.pdf", 0, 0},
        {"rotate-90.pdf", 0, 90},
        {"rotate-180.pdf", 0, 180},
        {"rotate-270.pdf", 0, 270},
        {"inherited-rotate.pdf", 0, 90},
        {"inherited-rotate.pdf", 2, 270},
    };
    for (const Case& c : cases) {
        const QString label =
            QStringLiteral("%1-page%2").arg(QString::fromLatin1(c.file).chopped(4)).arg(c.page + 1);
        const QByteArray signedPdf = signOnce(fixture(c.file), request("Signature1", c.page, c.rotation));
        test::writeFile(out + "/" + label + ".pdf", signedPdf);

        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(signedPdf);
        ASSERT_TRUE(doc) << label.toStdString();
        std::unique_ptr<Poppler::Page> page = doc->page(c.page);
        const QImage shown = page->renderToImage(72, 72);
        shown.save(out + "/" + label + ".png");
        const QSizeF size = page->pageSizeF();
        ASSERT_NEAR(shown.width(), size.width(), 1.5) << label.toStdString();

        // The field is 150 x 45 at (100, 200) of the shown page.
        auto colourAt = [&](double fx, double fy) {
            return shown.pixelColor(int(100 + 150 * fx), int(200 + 45 * fy));
        };
        const QColor topLeft = colourAt(0.25, 0.25);
        const QColor topRight = colourAt(0.75, 0.25);
        const QColor bottom = colourAt(0.5, 0.9);
        EXPECT_TRUE(topLeft.green() > 150 && topLeft.red() < 80 && topLeft.blue() < 80)
            << label.toStdString() << " top-left " << topLeft.name().toStdString();
        EXPECT_FALSE(topRight.green() > 150 && topRight.red() < 80 && topRight.blue() < 80)
            << label.toStdString() << " top-right " << topRight.name().toStdString();
        EXPECT_TRUE(bottom.blue() > 150 && bottom.red() < 80 && bottom.green() < 80)
            << label.toStdString() << " bottom " << bottom.name().toStdString();
    }
}

}  // namespace
