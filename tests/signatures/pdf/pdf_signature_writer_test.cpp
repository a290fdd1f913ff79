// The two-phase PDF signature writer: signatures written into PDFs of several structures (classic xref,
// xref stream, already signed by pdfsig or podofosign) are checked by tools nobody here wrote, the
// input stays a byte-exact prefix, the update links to the previous revision with a section of its kind
// (so that Poppler, MuPDF and Ghostscript all open the signed copy), field names stay unique,
// the appearance stands upright on rotated pages (rendered with Poppler), refusals change nothing, and
// co-signing documents of several writers and tools leaves every earlier signature intact, the objects
// the update writes again keeping every token they had.
#include "signatures/pdf/pdf_signature_writer.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <map>

#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_object_scanner.h"
#include "signatures/pdf/pdf_original_objects.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_update_keeper.h"
#include "support/pdf_renderers.h"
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

// The last cross-reference section of `bytes` (offsets from its first byte) up to its startxref: a table
// with its trailer, or a stream's "n g obj" and dictionary.
QByteArray lastSection(const QByteArray& bytes) {
    QByteArray section = bytes.mid(lastStartXref(bytes));
    section.truncate(section.indexOf("startxref"));
    if (!section.startsWith("xref")) section.truncate(section.indexOf("stream"));
    return section;
}

bool lastSectionIsStream(const QByteArray& bytes) {
    static const QRegularExpression stream(QStringLiteral("^\\d+ 0 obj\\s*<<.*/Type\\s*/XRef\\b"));
    return stream.match(QString::fromLatin1(lastSection(bytes))).hasMatch();
}

// The /Prev of the last cross-reference section of `bytes`, -1 when it has none.
qint64 lastPrev(const QByteArray& bytes) {
    static const QRegularExpression prev(QStringLiteral("/Prev\\s+(\\d+)"));
    const auto m = prev.match(QString::fromLatin1(lastSection(bytes)));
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
    // Each section of the kind of the one before it, so that every renderer opens the copy.
    EXPECT_EQ(lastSectionIsStream(twice), lastSectionIsStream(input));
    EXPECT_EQ(test::openedAsBefore(input, twice), QString());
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
// an editor adding a text box does: a new content stream appended to the page's /Contents; `pageEntries`
// are written into the page as well.
QByteArray drawTextOnPageOne(const QByteArray& pdf, const QByteArray& text,
                             const QByteArray& pageEntries = {}) {
    const qsizetype body = pdf.indexOf("obj", pdf.lastIndexOf("\n3 0 obj") + 1) + 3;
    QByteArray page = pdf.mid(body, pdf.indexOf("endobj", body) - body).trimmed();
    page.insert(page.lastIndexOf(">>"), pageEntries + ' ');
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

// Our own analysis of each signature of `pdf`, in field order: whether it is intact, and what a later
// revision changed after it.
struct AnalysedSignature {
    bool intact = false;
    QString laterChange;
    // The 1-based page of its field (0: on no page).
    int page = 0;
};

std::vector<AnalysedSignature> analysed(const QByteArray& pdf) {
    standalone::DocumentPades pades;
    pades.bytes = pdf;
    pades.parse();
    std::vector<AnalysedSignature> found;
    for (auto& record : pades.signatures) {
        try {
            pades.validateSignature(record);
        } catch (const SignatureException&) {
        }
        found.push_back({record.integrity, record.laterChange.value_or(QString()), record.page});
    }
    return found;
}

std::vector<bool> analysedIntegrity(const QByteArray& pdf) {
    std::vector<bool> intact;
    for (const AnalysedSignature& signature : analysed(pdf)) intact.push_back(signature.intact);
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

// The minimal fixture's document information (object 6) written again with another title, in an update
// whose section is a table or a cross-reference stream (object `size`, unfiltered rows of 1, 4 and 2 bytes),
// as an editor writes it.
QByteArray withInformationUpdate(const QByteArray& pdf, bool asStream) {
    static const QRegularExpression sizes(QStringLiteral("/Size\\s+(\\d+)"));
    int size = 0;
    for (auto it = sizes.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        size = it.next().captured(1).toInt();
    QByteArray out = pdf;
    const qint64 infoAt = out.size();
    out += "6 0 obj\n<< /Producer (fixtures handpdf.py) /Title (Edited) >>\nendobj\n";
    const qint64 section = out.size();
    const QByteArray trailer = "/Root 1 0 R /Info 6 0 R /Prev " + QByteArray::number(lastStartXref(pdf));
    if (asStream) {
        QByteArray rows;
        for (const qint64 at : {infoAt, section}) {
            rows += '\x01';
            for (int shift = 24; shift >= 0; shift -= 8) rows += char((at >> shift) & 0xFF);
            rows += QByteArray(2, '\0');
        }
        out += QByteArray::number(size) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(size + 1) +
               " /W [1 4 2] /Index [6 1 " + QByteArray::number(size) + " 1] " + trailer + " /Length " +
               QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    } else {
        out += "xref\n6 1\n" + QByteArray::number(infoAt).rightJustified(10, '0') +
               " 00000 n \ntrailer\n<< /Size " + QByteArray::number(size) + ' ' + trailer + " >>\n";
    }
    return out + "startxref\n" + QByteArray::number(section) + "\n%%EOF\n";
}

// Each update's cross-reference section is of the kind of the section its /Prev names: a table after a
// table (a hybrid file's included), a stream after a stream, field after field in a run. A reader that cannot
// follow a table linking to a stream (Ghostscript) opens every signed copy it opened unsigned; qpdf finds
// nothing wrong; pdfsig and the analysis find both signatures valid.
TEST(PdfSignatureRun, WritesEachSectionInTheKindOfTheOneBefore) {
    const QByteArray minimal = fixture("minimal-1.4-classic-xref.pdf");
    const QByteArray streamAfterTable = withInformationUpdate(minimal, true);
    struct Case {
        const char* name;
        QByteArray input;
        bool stream;
    };
    const Case cases[] = {
        {"table", minimal, false},
        {"qpdf-object-streams", fixture("qpdf-objstm-xrefstream.pdf"), true},
        {"stream-after-table", streamAfterTable, true},
        {"table-after-stream", withInformationUpdate(streamAfterTable, false), false},
        {"hybrid",
         test::readFile(test::fixturePath(QStringLiteral("external/pyhanko/minimal-hybrid-xref.pdf"))),
         false},
    };
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lastSectionIsStream(c.input), c.stream);
        PdfSignatureRun run(c.input, 2);
        const PreparedPdfSignature first = run.prepare(request("Signature1"));
        run.embed(first, signer().sign(first.digest));
        const QByteArray once = run.bytes();
        const PreparedPdfSignature second = run.prepare(request("Signature2"));
        run.embed(second, signer().sign(second.digest));
        const QByteArray twice = run.takeBytes();
        for (const QByteArray* signedPdf : {&once, &twice})
            EXPECT_EQ(lastSectionIsStream(*signedPdf), c.stream);
        EXPECT_EQ(lastPrev(once), lastStartXref(c.input));
        EXPECT_EQ(lastPrev(twice), lastStartXref(once));
        // The byte ranges end at the file's end, past the section.
        EXPECT_EQ(second.byteRange[2] + second.byteRange[3], twice.size());

        const QString path = out + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral("-signed.pdf");
        test::writeFile(path, twice);
        EXPECT_EQ(test::openedAsBefore(c.input, twice), QString());
        EXPECT_TRUE(test::draw(test::Renderer::ghostscript, twice).opened);
        const auto qpdf = test::qpdfCheck(path);
        EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output.toStdString();
        const auto verdicts = test::pdfsig(path);
        EXPECT_EQ(verdicts.valid, (std::vector<bool>{true, true})) << verdicts.output.toStdString();
        EXPECT_EQ(analysedIntegrity(twice), (std::vector<bool>{true, true}));
    }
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
// next: the CMS, the dates and the file identifier), a refused field leaves the run's document as it was,
// and every signature holds for pdfsig and the openssl check.
TEST(PdfSignatureRun, SignsLikeTheTwoPhasesFieldAfterFieldAndSurvivesARefusedField) {
    // The writer stamps the information dictionary with the second it signs: when a second passes between
    // two signatures the update writes that dictionary again, else it is unchanged and left out. So an
    // object whose text, dates masked, an earlier revision already holds is left out here too, and with
    // it the places that follow from what an update holds (byte ranges, cross-reference offsets, tables and
    // streams).
    const auto masked = [](const QByteArray& pdf) {
        static const QRegularExpression moments(
            QStringLiteral(
                "/Contents\\s*<[0-9A-F]+>|\\(D:\\d{14}[^)]*\\)|/ID\\s*\\[[^\\]]*\\]|/Prev\\s+\\d+|/"
                "ByteRange\\s*\\[[^\\]]*\\]|"
                "startxref\\s+\\d+|\\nxref\\n.*?\\ntrailer|/Type /XRef\\b.*?\\bendstream"),
            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression object(QStringLiteral("\\d+ \\d+ obj\\b.*?\\bendobj\\s*"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const QString text = QString::fromLatin1(pdf).replace(moments, QStringLiteral("#"));
        QSet<QString> seen;
        QString kept;
        qsizetype from = 0;
        for (auto it = object.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            kept += QStringView(text).mid(from, m.capturedStart() - from);
            // The same object whatever blanks follow it (the table after the last one is masked).
            const QString definition = m.captured().trimmed();
            if (!seen.contains(definition)) kept += definition + QLatin1Char('\n');
            seen.insert(definition);
            from = m.capturedEnd();
        }
        kept += QStringView(text).mid(from);
        return kept;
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
        const char* code = PdfSignatureWriter::kRefusedCode;
    };
    const Case cases[] = {
        {"minimal-1.4-classic-xref.pdf", 1, "Page 2 is outside the document (1 pages)"},
        {"minimal-1.4-classic-xref.pdf", -1, "outside the document"},
        {"truncated.pdf", 0, "cannot be read as a PDF"},
        {"encrypted-owner-only-aes256.pdf", 0, "encrypted", PdfSignatureWriter::kProtectedCode},
        {"encrypted-user-password-aes128.pdf", 0,
         "The document is protected by a password and cannot be signed", PdfSignatureWriter::kProtectedCode},
    };
    for (const Case& c : cases) {
        const QByteArray input = fixture(c.file);
        const QByteArray copy = input;
        try {
            PdfSignatureWriter::prepare(input, request("Signature1", c.page));
            ADD_FAILURE() << c.file << " page " << c.page << " was signed";
        } catch (const SignatureException& e) {
            EXPECT_EQ(e.code(), QLatin1String(c.code));
            EXPECT_TRUE(e.message().contains(c.text)) << e.message().toStdString();
        }
        EXPECT_EQ(input, copy);
    }
    EXPECT_THROW(PdfSignatureWriter::prepare(QByteArray("not a pdf"), request("Signature1")),
                 SignatureException);
}

// PDF libraries report what they find wrong in a document on the console unless told not to: signing, and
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

// The scanner finds each entry and item as written (comments, nested and escaped strings, hexadecimal
// strings, references, reals with all their digits) and gives up on text that is not one value.
TEST(PdfObjectScanner, FindsEntriesAndItemsAsWrittenAndNothingElse) {
    const QByteArray text =
        "<< /Type/Page % a comment ) >>\n/MediaBox [0 0 595.303937007874 -.5]/T (a (nested) \\) one\\\\)"
        "/H <48 65>/P 12 0 R /N#20x /Sub /D<</A[1 0 R 2]>> /Z null\n>>";
    const PdfObjectScanner scanner(text);
    const auto value = scanner.value(0);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, PdfTextValue::Kind::dictionary);
    EXPECT_EQ(value->span.end, text.size());
    QStringList entries;
    for (const auto& [key, item] : value->entries)
        entries << QString::fromLatin1(text.mid(key.begin, key.size()) + "=" +
                                       text.mid(item.begin, item.size()));
    EXPECT_EQ(entries, QStringList({"/Type=/Page", "/MediaBox=[0 0 595.303937007874 -.5]",
                                    "/T=(a (nested) \\) one\\\\)", "/H=<48 65>", "/P=12 0 R", "/N#20x=/Sub",
                                    "/D=<</A[1 0 R 2]>>", "/Z=null"}));
    const auto sub = scanner.value(value->entries[6].second.begin);
    ASSERT_TRUE(sub);
    const auto array = scanner.value(sub->entries[0].second.begin);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->items.size(), 2u);
    EXPECT_EQ(text.mid(array->items[0].begin, array->items[0].size()), "1 0 R");

    for (const QByteArray& broken : {QByteArray("<< /A >>"), QByteArray("<< /A (open >>"), QByteArray("[1 2"),
                                     QByteArray("<< A 1 >>"), QByteArray("<</A 1 0 Q>>"),
                                     QByteArray("<</A 1.2.3>>"), QByteArray(300, '[') + QByteArray(300, ']')})
        EXPECT_FALSE(PdfObjectScanner(broken).value(0)) << broken.left(40).toStdString();
}

// The objects the last update of `output` (written after `input`) writes, by their headers: the writer
// begins each on a line of its own, whatever kind its cross-reference section is.
std::vector<std::pair<int, int>> objectsOfLastUpdate(const QByteArray& input, const QByteArray& output) {
    static const QRegularExpression header(QStringLiteral("(?:^|\\n)(\\d+) (\\d+) obj\\b"));
    std::vector<std::pair<int, int>> found;
    for (auto it = header.globalMatch(QString::fromLatin1(output.mid(input.size()))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return found;
}

// What the text `after` of an object changes of its text `before`: the keys whose values differ or that
// it adds ("/Key"), "[grown]" for an array that keeps its items and gets more after them, and "written
// differently" for anything else (a key removed, moved or written another way, an item changed).
QStringList changedKeys(const QByteArray& before, const QByteArray& after) {
    const PdfObjectScanner old(before);
    const PdfObjectScanner now(after);
    const auto text = [](const QByteArray& bytes, PdfTextSpan span) {
        return bytes.mid(span.begin, span.size());
    };
    const auto grown = [&](PdfTextSpan wasSpan, PdfTextSpan isSpan) {
        const auto a = old.value(wasSpan.begin);
        const auto b = now.value(isSpan.begin);
        if (!a || !b || a->kind != PdfTextValue::Kind::array || b->kind != PdfTextValue::Kind::array ||
            b->items.size() < a->items.size())
            return false;
        for (size_t i = 0; i < a->items.size(); ++i)
            if (text(before, a->items[i]) != text(after, b->items[i])) return false;
        return true;
    };
    const auto was = old.value(0);
    const auto is = now.value(0);
    if (!was || !is) return {QStringLiteral("unreadable")};
    if (before == after) return {};
    if (was->kind == PdfTextValue::Kind::array)
        return {grown(was->span, is->span) ? QStringLiteral("[grown]")
                                           : QStringLiteral("written differently")};
    if (was->kind != PdfTextValue::Kind::dictionary || is->kind != PdfTextValue::Kind::dictionary ||
        is->entries.size() < was->entries.size())
        return {QStringLiteral("written differently")};
    QStringList keys;
    for (size_t i = 0; i < is->entries.size(); ++i) {
        const auto& [key, value] = is->entries[i];
        const QString name = QString::fromLatin1(text(after, key));
        if (i >= was->entries.size()) {
            keys << name;
        } else if (text(before, was->entries[i].first) != text(after, key)) {
            return {QStringLiteral("written differently")};
        } else if (text(before, was->entries[i].second) != text(after, value)) {
            const bool array = old.value(was->entries[i].second.begin)->kind == PdfTextValue::Kind::array;
            keys << (!array || grown(was->entries[i].second, value) ? name
                                                                    : QStringLiteral("written differently"));
        }
    }
    return keys;
}

// `dictionary` (the text of one) with `item` put at the end of the array its `key` holds, written in it
// (the key is added when absent).
QByteArray withItem(const QByteArray& dictionary, const QByteArray& key, const QByteArray& item) {
    const PdfObjectScanner scanner(dictionary);
    const auto value = scanner.value(0);
    for (const auto& [name, entry] : value->entries) {
        if (dictionary.mid(name.begin, name.size()) != key) continue;
        const auto array = scanner.value(entry.begin);
        return dictionary.left(array->close) + ' ' + item + dictionary.mid(array->close);
    }
    return dictionary.left(value->close) + ' ' + key + " [" + item + "]" + dictionary.mid(value->close);
}

// `pdf` with one incremental update of another tool: the objects `written` (by number, generation 0), a
// classic cross-reference table for them and a trailer with `trailerEntries` and /Prev, then the byte ranges
// and a detached CMS over them put into the last signature dictionary of `written`, whose /ByteRange is
// written "[0 0000000000 0000000000 0000000000]" and whose /Contents is "<" + zeros + ">".
QByteArray withSignedToolUpdate(const QByteArray& pdf, const std::map<int, QByteArray>& written,
                                const QByteArray& trailerEntries) {
    QByteArray out = pdf.endsWith('\n') ? pdf : pdf + '\n';
    QByteArray table = "xref\n";
    int size = 0;
    for (const auto& [number, text] : written) {
        table += QByteArray::number(number) + " 1\n" +
                 QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(number) + " 0 obj\n" + text + "\nendobj\n";
        size = std::max(size, number + 1);
    }
    const qsizetype xref = out.size();
    out += table + "trailer\n<< " + trailerEntries + " /Size " + QByteArray::number(size) + " /Prev " +
           QByteArray::number(lastStartXref(pdf)) + " >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";

    const qsizetype contents = out.lastIndexOf("/Contents <") + 10;
    const qsizetype after = out.indexOf('>', contents) + 1;
    const qsizetype range = out.lastIndexOf("[0 0000000000");
    const auto padded = [](qsizetype n) { return QByteArray::number(n).rightJustified(10, '0'); };
    out.replace(range, 35, "[0 " + padded(contents) + ' ' + padded(after) + ' ' + padded(out.size() - after));
    const QByteArray digest =
        QCryptographicHash::hash(out.left(contents) + out.mid(after), QCryptographicHash::Sha256);
    const QByteArray hex = signer().sign(digest).toHex().toUpper();
    out.replace(contents + 1, hex.size(), hex);
    return out;
}

// A signature dictionary of another tool, with room for a CMS of `room` bytes.
QByteArray toolSignatureDictionary(qsizetype room = 8192) {
    return "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20260301120000Z) "
           "/ByteRange [0 0000000000 0000000000 0000000000] /Contents <" +
           QByteArray(room * 2, '0') + "> >>";
}

// `pdf` signed invisibly by another tool: one incremental update, with its own classic cross-reference
// table, that puts a signature field's widget into page 1's /Annots (added, or grown in the page) and the
// field into the form (/AcroForm added to the catalog, or its /Fields grown), keeping every other token of
// those objects, with a detached CMS over the byte ranges in its /Contents.
QByteArray signLikeAnotherTool(const QByteArray& pdf, const QString& field) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.pdf"));
    test::writeFile(path, pdf);
    static const QRegularExpression rootKey(QStringLiteral("/Root (\\d+) 0 R")),
        sizeKey(QStringLiteral("/Size (\\d+)")), infoKey(QStringLiteral("/Info \\d+ 0 R")),
        firstPage(QStringLiteral("page 1: (\\d+) 0 R"));
    const QString trailer =
        test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path}).output;
    const int root = rootKey.match(trailer).captured(1).toInt();
    const int size = sizeKey.match(trailer).captured(1).toInt();
    const int page =
        firstPage.match(test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), path}).output)
            .captured(1)
            .toInt();
    PdfOriginalObjects objects(pdf);
    const QByteArray widget = QByteArray::number(size) + " 0 R";
    std::map<int, QByteArray> written;
    written[page] = withItem(*objects.text(page, 0), "/Annots", widget);
    QByteArray catalog = *objects.text(root, 0);
    const PdfObjectScanner scanner(catalog);
    const auto entries = scanner.value(0)->entries;
    const auto form = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return catalog.mid(entry.first.begin, entry.first.size()) == "/AcroForm";
    });
    if (form == entries.end()) {
        const qsizetype close = scanner.value(0)->close;
        written[root] = catalog.left(close) + " /AcroForm << /Fields [" + widget + "] /SigFlags 3 >>" +
                        catalog.mid(close);
    } else if (catalog.at(form->second.begin) == '<') {
        const PdfTextSpan at = form->second;
        written[root] = catalog.left(at.begin) +
                        withItem(catalog.mid(at.begin, at.size()), "/Fields", widget) + catalog.mid(at.end);
    } else {
        const int number = catalog.mid(form->second.begin).split(' ').first().toInt();
        written[number] = withItem(*objects.text(number, 0), "/Fields", widget);
    }
    written[size] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (" + field.toLatin1() +
                    ") /Rect [0 0 0 0] /F 132 /P " + QByteArray::number(page) + " 0 R /V " +
                    QByteArray::number(size + 1) + " 0 R >>";
    written[size + 1] = toolSignatureDictionary();
    return withSignedToolUpdate(
        pdf, written,
        infoKey.match(trailer).captured(0).toLatin1() + " /Root " + QByteArray::number(root) + " 0 R");
}

struct CoSigningCase {
    const char* name;
    const char* fixture;
    const char* qpdf;    // the qpdf option that makes the source from the fixture, or none
    int toolSignatures;  // signatures another tool then adds (signLikeAnotherTool)
    int earlier;         // signatures the source holds in the end
};

void PrintTo(const CoSigningCase& c, std::ostream* os) {
    *os << c.name;
}

class CoSigning : public ::testing::TestWithParam<CoSigningCase> {};

// A person signs, then a second one, a document written by several writers and signed before by other
// tools. After each of our signatures every earlier one is intact in our analysis and valid for pdfsig,
// qpdf finds nothing, and every object our update writes again differs from what it was only by what signing
// adds: the page only in /Annots, grown by our widget; the form in /Fields and /SigFlags, the catalog in
// /AcroForm and the information dictionary in /ModDate. Every other token (a LibreOffice page box [0 0
// 595.303937007874 841.889763779528], strings, names, the order of keys) stays as it was written, and an
// object the update would write unchanged is not written at all.
TEST_P(CoSigning, EarlierSignaturesStayIntactAndRewrittenObjectsKeepTheirText) {
    const CoSigningCase c = GetParam();
    const QString out = test::testOutputDir(QStringLiteral("pdf_cosigning"));
    QByteArray document = test::readFile(test::fixturePath(QString::fromLatin1(c.fixture)));
    if (c.qpdf) {
        const QString source = out + QStringLiteral("/%1-source.pdf").arg(QString::fromLatin1(c.name));
        test::writeFile(source + QStringLiteral(".in"), document);
        const test::ToolRun made = test::runTool(
            QStringLiteral("qpdf"), {QString::fromLatin1(c.qpdf), source + QStringLiteral(".in"), source});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        document = test::readFile(source);
    }
    for (int i = 1; i <= c.toolSignatures; ++i)
        document = signLikeAnotherTool(document, QStringLiteral("Tool%1").arg(i));
    for (const AnalysedSignature& signature : analysed(document))
        ASSERT_TRUE(signature.intact) << "the source: " << signature.laterChange.toStdString();

    const QStringList signingKeys = {"/Annots", "/Fields", "/SigFlags", "/AcroForm", "/ModDate", "[grown]"};
    static const QRegularExpression widgetPage(QStringLiteral("/P\\s*(\\d+)\\s+(\\d+)\\s+R"));
    for (int person = 1; person <= 2; ++person) {
        SCOPED_TRACE(person);
        const QByteArray signedPdf = signOnce(document, request(QStringLiteral("Velmora%1").arg(person)));
        ASSERT_TRUE(signedPdf.startsWith(document));

        const int page =
            widgetPage.match(QString::fromLatin1(signedPdf.mid(document.size()))).captured(1).toInt();
        PdfOriginalObjects before(document);
        PdfOriginalObjects after(signedPdf);
        for (const auto& [number, generation] : objectsOfLastUpdate(document, signedPdf)) {
            const auto was = before.text(number, generation);
            if (!was) continue;  // an object of the signature
            const auto is = after.text(number, generation);
            ASSERT_TRUE(is) << number;
            const QStringList keys = changedKeys(*was, *is);
            const std::string shown = "object " + std::to_string(number) + "\nbefore: " + was->toStdString() +
                                      "\nafter:  " + is->toStdString();
            EXPECT_FALSE(keys.isEmpty()) << "written again unchanged, " << shown;
            for (const QString& key : keys)
                EXPECT_TRUE(signingKeys.contains(key)) << key.toStdString() << ", " << shown;
            if (number == page) {
                EXPECT_EQ(keys, QStringList{"/Annots"}) << shown;
            }
        }

        const std::vector<AnalysedSignature> signatures = analysed(signedPdf);
        ASSERT_EQ(signatures.size(), size_t(c.earlier + person));
        for (size_t i = 0; i < signatures.size(); ++i)
            EXPECT_TRUE(signatures[i].intact)
                << "signature " << i + 1 << ": " << signatures[i].laterChange.toStdString();
        const QString path =
            out + QStringLiteral("/%1-signed-%2.pdf").arg(QString::fromLatin1(c.name)).arg(person);
        test::writeFile(path, signedPdf);
        const auto verdicts = test::pdfsig(path);
        ASSERT_EQ(verdicts.valid.size(), size_t(c.earlier + person)) << verdicts.output.toStdString();
        for (bool valid : verdicts.valid) EXPECT_TRUE(valid) << verdicts.output.toStdString();
        const auto qpdf = test::qpdfCheck(path);
        EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output.toStdString();
        document = signedPdf;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CoSigning,
    ::testing::Values(
        CoSigningCase{"office_long_reals", "pdf/libreoffice-writer.pdf", nullptr, 0, 0},
        CoSigningCase{"office_object_streams", "pdf/libreoffice-writer.pdf", "--object-streams=generate", 0,
                      0},
        CoSigningCase{"office_linearized", "pdf/libreoffice-writer.pdf", "--linearize", 0, 0},
        CoSigningCase{"hybrid_xref", "external/pyhanko/minimal-hybrid-xref.pdf", nullptr, 0, 0},
        CoSigningCase{"office_signed_once_by_a_tool", "pdf/libreoffice-writer.pdf", nullptr, 1, 1},
        CoSigningCase{"office_signed_twice_by_a_tool", "pdf/libreoffice-writer.pdf", nullptr, 2, 2},
        CoSigningCase{"object_streams_signed_twice_by_a_tool", "pdf/libreoffice-writer.pdf",
                      "--object-streams=generate", 2, 2},
        CoSigningCase{"linearized_signed_once_by_a_tool", "pdf/libreoffice-writer.pdf", "--linearize", 1, 1},
        CoSigningCase{"hybrid_signed_once_by_a_tool", "external/pyhanko/minimal-hybrid-xref.pdf", nullptr, 1,
                      1},
        CoSigningCase{"office_signed_once_pdfsig", "signed-pdf/pdfsig-1sig.pdf", nullptr, 0, 1},
        CoSigningCase{"object_streams_signed_pdfsig", "signed-pdf/pdfsig-xrefstream.pdf", nullptr, 0, 1},
        CoSigningCase{"object_streams_signed_twice_reader",
                      "external/pyhanko/minimal-two-fields-signed-twice.pdf", nullptr, 0, 2},
        CoSigningCase{"classic_signed_twice_podofosign", "signed-pdf/podofosign-2sig.pdf", nullptr, 0, 2},
        // Signed by us, then by pdfsig, which writes the page again with its reals spelled shorter (the
        // word processor's invoice, and the same with object streams); a tagged word processor's hybrid
        // layout signed by pdfsig.
        CoSigningCase{"office_ours_then_pdfsig", "signed-pdf/office-then-pdfsig.pdf", nullptr, 0, 2},
        CoSigningCase{"object_streams_ours_then_pdfsig", "signed-pdf/object-streams-then-pdfsig.pdf", nullptr,
                      0, 2},
        CoSigningCase{"tagged_hybrid_pdfsig", "signed-pdf/tagged-hybrid-pdfsig.pdf", nullptr, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The minimal fixture signed `count` times by another tool, each signature an incremental update of its own
// with a classic cross-reference table linking to the one before: a /Prev chain as long as `count`. Each
// update adds an invisible signature field whose widget is in page 1's /Annots and the field in the form's
// /Fields (two arrays of their own, written again, grown, by each update), with a detached CMS over its byte
// ranges.
QByteArray signedManyTimesByATool(int count) {
    QByteArray pdf = fixture("minimal-1.4-classic-xref.pdf");
    const qsizetype room = signer().sign(QByteArray(32, '\0')).size() + 256;
    QByteArray widgets;
    for (int k = 1; k <= count; ++k) {
        const int widget = 7 + 2 * k;
        widgets += ' ' + QByteArray::number(widget) + " 0 R";
        std::map<int, QByteArray> written;
        if (k == 1) {
            written[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 8 0 R /SigFlags 3 >> >>";
            written[3] =
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R /Annots 7 0 R >>";
        }
        written[7] = '[' + widgets + " ]";
        written[8] = '[' + widgets + " ]";
        written[widget] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Tool" + QByteArray::number(k) +
                          ") /Rect [0 0 0 0] /F 132 /P 3 0 R /V " + QByteArray::number(widget + 1) +
                          " 0 R >>";
        written[widget + 1] = toolSignatureDictionary(room);
        pdf = withSignedToolUpdate(pdf, written, "/Root 1 0 R /Info 6 0 R");
    }
    return pdf;
}

// Documents a viewer shows that a parse of the whole file failed on: a /Prev chain of 300 signatures, a file
// whose last revision links to no section (/Prev 0) so that a viewer rebuilds its object table (five
// signatures and a document time-stamp), a file whose every cross-reference offset is wrong, the same signed
// by pdfsig, and one whose startxref is no number. Each gains one signature that pdfsig calls valid and the
// page shows upright where it was placed; every earlier signature stays as pdfsig and our analysis (with
// either reader of the revisions) found it, ours reads intact on page 1, the input stays a prefix and the
// update links to the section the document's last startxref names (where it names none, to one that is no
// section either: its own field's object, so that viewers still rebuild the table).
TEST(PdfSignatureWriter, SignsEveryDocumentAViewerShows) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_viewer_documents"));
    struct Case {
        const char* name;
        QByteArray input;
        // Whether the document names a previous section to link to.
        bool namesItsSection = true;
    };
    const Case cases[] = {
        {"signed-300-times", signedManyTimesByATool(300)},
        {"dss-five-signatures-and-a-time-stamp",
         test::readFile(
             test::fixturePath("external/dss-pdf/pades-5-signatures-and-1-document-timestamp.pdf"))},
        {"damaged-xref-offsets", fixture("damaged-xref-offsets.pdf")},
        {"pdfsig-damaged-xref-offsets",
         test::readFile(test::fixturePath("signed-pdf/pdfsig-damaged-xref-offsets.pdf"))},
        {"startxref-unreadable",
         fixture("minimal-1.4-classic-xref.pdf").replace("startxref\n715", "startxref\n7x5"), false},
    };
    // Each analysis below runs with our own reader of the revisions and with qpdf alone.
    struct OwnReaderAfterwards {
        ~OwnReaderAfterwards() { PdfRevisions::useOwnReaderForTests(true); }
    } ownReaderAfterwards;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = out + QStringLiteral("/%1.pdf").arg(QLatin1String(c.name));
        test::writeFile(input, c.input);
        const test::PdfsigReport before = test::pdfsig(input);

        const QByteArray signedPdf = signOnce(c.input, request(QStringLiteral("Velmora1")));
        ASSERT_TRUE(signedPdf.startsWith(c.input));
        if (c.namesItsSection)
            EXPECT_EQ(lastPrev(signedPdf), lastStartXref(c.input));
        else
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ 0 obj\n<</Type/Annot/Subtype/Widget/FT/Sig"))
                            .match(QString::fromLatin1(signedPdf.mid(lastPrev(signedPdf), 60)))
                            .hasMatch())
                << lastPrev(signedPdf);
        const QString path = out + QStringLiteral("/%1-signed.pdf").arg(QLatin1String(c.name));
        test::writeFile(path, signedPdf);

        const test::PdfsigReport after = test::pdfsig(path);
        ASSERT_EQ(after.valid.size(), before.valid.size() + 1) << after.output.toStdString();
        EXPECT_EQ(std::vector<bool>(after.valid.begin(), after.valid.end() - 1), before.valid);
        EXPECT_TRUE(after.valid.back()) << after.output.toStdString();
        EXPECT_EQ(after.fieldNames.last(), QStringLiteral("Velmora1"));

        for (const bool ownReader : {true, false}) {
            SCOPED_TRACE(ownReader ? "own reader" : "qpdf");
            PdfRevisions::useOwnReaderForTests(ownReader);
            const std::vector<AnalysedSignature> analysedBefore = analysed(c.input);
            const std::vector<AnalysedSignature> analysedAfter = analysed(signedPdf);
            ASSERT_EQ(analysedAfter.size(), analysedBefore.size() + 1);
            for (size_t i = 0; i < analysedBefore.size(); ++i) {
                EXPECT_EQ(analysedAfter[i].intact, analysedBefore[i].intact) << "signature " << i + 1;
                EXPECT_EQ(analysedAfter[i].laterChange, analysedBefore[i].laterChange)
                    << "signature " << i + 1;
                EXPECT_EQ(analysedAfter[i].page, analysedBefore[i].page) << "signature " << i + 1;
            }
            EXPECT_TRUE(analysedAfter.back().intact) << analysedAfter.back().laterChange.toStdString();
            EXPECT_EQ(analysedAfter.back().page, 1);
        }
        PdfRevisions::useOwnReaderForTests(true);

        // The stamp as Poppler shows it: the green quarter at the field's top-left, the blue band at its
        // bottom (the field is 150 x 45 at (100, 200) of page 1).
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(signedPdf);
        ASSERT_TRUE(doc);
        const QImage shown = doc->page(0)->renderToImage(72, 72);
        shown.save(out + QStringLiteral("/%1-signed.png").arg(QLatin1String(c.name)));
        const QColor topLeft = shown.pixelColor(100 + 37, 200 + 11);
        const QColor bottom = shown.pixelColor(100 + 75, 200 + 40);
        EXPECT_TRUE(topLeft.green() > 150 && topLeft.red() < 80 && topLeft.blue() < 80)
            << topLeft.name().toStdString();
        EXPECT_TRUE(bottom.blue() > 150 && bottom.red() < 80 && bottom.green() < 80)
            << bottom.name().toStdString();
    }
}

// The writer fills the /ByteRange and /Contents it wrote where it wrote them: a page whose dictionary (which
// the update writes again) and content hold the text of a /ByteRange placeholder and a string of as many
// zeros as the reserved /Contents is signed all the same.
TEST(PdfSignatureWriter, SignsAPageThatHoldsPlaceholderText) {
    const PdfSignatureRequest r = request(QStringLiteral("Signature1"));
    const QByteArray placeholder = "[ 0 1234567890 1234567890 1234567890]";
    const QByteArray zeros = '<' + QByteArray(qsizetype(r.reservedSize) * 2, '0') + '>';
    const QByteArray input =
        drawTextOnPageOne(fixture("minimal-1.4-classic-xref.pdf"), placeholder + ") Tj " + zeros + " Tj (",
                          "/PieceInfo << /Note (" + placeholder + ") /Zeros " + zeros + " >>");
    const QByteArray signedPdf = signOnce(input, r);
    const QString path =
        test::testOutputDir(QStringLiteral("pdf_signature_writer")) + "/placeholder-text.pdf";
    test::writeFile(path, signedPdf);
    const test::PdfsigReport verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
    EXPECT_EQ(analysedIntegrity(signedPdf), std::vector<bool>{true});
}

// The keeper puts what signing adds into an object's text and keeps every other byte: a key added after
// the last entry, a value replaced where its key is written (however the name is escaped), an item after
// the last one of an array; a blank keeps a new value from running into its key. Text it cannot change
// beyond doubt gives nothing: not one value, a key written twice, a value that is not one.
TEST(PdfUpdateKeeper, PutsInWhatSigningAddsAndKeepsEveryOtherByte) {
    struct Case {
        QByteArray text;
        const char* operation;  // "entry" (key /K, value given), "item" (value given)
        QByteArray value;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"<< /A 1.50000 % note\n/B (x) >>", "entry", "[2 0 R]", "<< /A 1.50000 % note\n/B (x) /K [2 0 R] >>"},
        {"<<>>", "entry", "3", "<< /K 3>>"},
        {"<</K(old)/Z 1>>", "entry", "3", "<</K 3/Z 1>>"},
        {"<< /#4B 1 /A [1 0 R] >>", "entry", "2", "<< /#4B 2 /A [1 0 R] >>"},
        {"<< /K 1 /K 2 >>", "entry", "3", std::nullopt},
        {"<< /K 1 ", "entry", "3", std::nullopt},
        {"<< /A 1 >> trailing", "entry", "3", std::nullopt},
        {"<< /A 1 >>", "entry", "3 % swallows", std::nullopt},
        {"[ 1 0 R 595.303937007874 ]", "item", "7 0 R", "[ 1 0 R 595.303937007874 7 0 R ]"},
        {"[]", "item", "7 0 R", "[ 7 0 R]"},
        {"[ 1 % note ]\n]", "item", "2", "[ 1 2 % note ]\n]"},
        {"<< /A 1 >>", "item", "2", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> got = QByteArrayView(c.operation) == "entry"
                                                  ? PdfUpdateKeeper::withEntry(c.text, "/K", c.value)
                                                  : PdfUpdateKeeper::withItem(c.text, c.value);
        EXPECT_EQ(got, c.expected) << c.text.toStdString();
    }
    const auto grown = PdfUpdateKeeper::withEntryChanged(
        "<< /AcroForm << /Fields [1 0 R] >> >>", "/AcroForm", [](std::optional<QByteArrayView> form) {
            return PdfUpdateKeeper::withEntryChanged(*form, "/Fields",
                                                     [](std::optional<QByteArrayView> fields) {
                                                         return PdfUpdateKeeper::withItem(*fields, "2 0 R");
                                                     });
        });
    EXPECT_EQ(grown, QByteArray("<< /AcroForm << /Fields [1 0 R 2 0 R] >> >>"));
}

}  // namespace
