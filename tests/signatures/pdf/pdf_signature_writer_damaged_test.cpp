// The writer on damaged files, and on every PDF of the fixtures: before anything is asked of the service its
// updates are judged (PAdESUpdateCheck); what it then signs draws, page by page with annotations hidden, the
// same Poppler pixels as the document did, opens in Poppler, MuPDF and Ghostscript wherever the document did,
// and every earlier signature reads as it read, with either reader of the revisions; what it refuses, it
// refuses at that check with its message. Beside them the small rules
// of the writer: offsets counted from the PDF header, /ModDate only into an information dictionary of its
// own, pages counted as viewers count them.
#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <set>

#include "signatures/analysis/document_pades.h"
#include "signatures/embedding/pades_update_check.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "support/pades_integrity.h"
#include "support/pdf_renderers.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace writer_checks {

test::TestSigner& testSigner() {
    static test::TestSigner instance;
    return instance;
}

QByteArray fixtureBytes(const QString& relative) {
    return test::readFile(test::fixturePath(relative));
}

PAdESField fieldOnPage(int page = 1) {
    return PAdESField(page, PageRotation::none, QStringLiteral("Signature1"), QByteArray(), 100, 200, 150,
                      45);
}

PdfSignatureRequest requestFor(const PAdESField& field) {
    PdfSignatureRequest r;
    r.pageIndex = field.page - 1;
    r.fieldName = field.name;
    r.image = test::asymmetricImage();
    r.x = field.x;
    r.y = field.y;
    r.w = field.w;
    r.h = field.h;
    r.signedName = QStringLiteral("Mario Rossi");
    r.signingTime = QDateTime::currentDateTime();
    return r;
}

QByteArray signWith(const QByteArray& input, const PAdESField& field) {
    PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, requestFor(field));
    return PdfSignatureWriter::embed(std::move(prepared), testSigner().sign(prepared.digest));
}

// The pages of `pdf` as Poppler draws them with its annotations hidden (the new signature's widget is one),
// by pdftoppm: Poppler's own hint for it keeps drawing form fields.
std::vector<QImage> drawnPages(const QByteArray& pdf, int dpi) {
    const QTemporaryDir folder;
    test::writeFile(folder.filePath(QStringLiteral("in.pdf")), pdf);
    test::runTool(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-hide-annotations"),
                   folder.filePath(QStringLiteral("in.pdf")), folder.filePath(QStringLiteral("page"))});
    std::vector<QImage> pages;
    // Named page-1.ppm, page-2.ppm, ... (zero-padded to the width of the last number): in name order.
    for (const QString& name :
         QDir(folder.path()).entryList({QStringLiteral("page-*.ppm")}, QDir::Files, QDir::Name))
        pages.emplace_back(folder.filePath(name));
    return pages;
}

using test::intactSignatures;

// Whether qpdf checks `pdf` clean.
bool qpdfFindsNothing(const QByteArray& pdf) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("checked.pdf"));
    test::writeFile(path, pdf);
    return test::qpdfCheck(path).exitCode == 0;
}

// What of `output`, the writer's signature on `input`, is not as it was: a renderer (of the three) that
// opens `input` and not `output`, or draws another number of pages; qpdf finding fault with `output` where it
// finds none with `input`. "" when nothing. It only runs programs, so it may run on another thread.
QString openedOrCheckedOtherwise(const QByteArray& input, const QByteArray& output) {
    QString failures = test::openedAsBefore(input, output);
    if (qpdfFindsNothing(input) && !qpdfFindsNothing(output))
        failures +=
            (failures.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("qpdf --check fails");
    return failures;
}

// `output`, the writer's signature on `input`, draws every page as `input` did and keeps every earlier
// signature as it read, in both readers; its own signature reads intact.
void expectDrawnAndReadAsBefore(const QByteArray& input, const QByteArray& output, int dpi) {
    const std::vector<QImage> before = drawnPages(input, dpi);
    const std::vector<QImage> after = drawnPages(output, dpi);
    ASSERT_EQ(after.size(), before.size()) << "pages drawn";
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << "page " << i + 1;
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own reader" : "qpdf");
        const std::vector<bool> earlier = intactSignatures(input, own);
        std::vector<bool> now = intactSignatures(output, own);
        ASSERT_EQ(now.size(), earlier.size() + 1);
        EXPECT_TRUE(now.back()) << "the new signature";
        now.pop_back();
        EXPECT_EQ(now, earlier);
    }
}

// The minimal invoice ("Amount: 100 EUR" in its content, object 5) with that content written again later,
// drawing "Amount: 900 EUR", under `header`, in a section the last startxref misses by three bytes: viewers
// rebuild the object table, each reading the headers its own way.
QByteArray contentWrittenAgainUnder(const QByteArray& header) {
    QByteArray pdf = fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"));
    const qsizetype from = pdf.indexOf("5 0 obj") + 7;
    QByteArray content = pdf.mid(from, pdf.indexOf("endobj", from) - from);
    content.replace("Amount: 100 EUR", "Amount: 900 EUR");
    const qsizetype at = pdf.size();
    pdf += header + content + "endobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n5 1\n" + QByteArray::number(at).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R /Prev 715 >>\nstartxref\n" +
           QByteArray::number(xref + 3) + "\n%%EOF\n";
    return pdf;
}

// The minimal invoice followed by a catalog of another page ("Amount: 900 EUR") and, after the last trailer,
// a string that writes "trailer << /Root 10 0 R >>" (mid-line, or at the start of a line); the last startxref
// names nothing, so viewers rebuild the object table and look for the trailer.
QByteArray trailerInAString(bool lineStart) {
    QByteArray pdf = fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"));
    const QByteArray stream = "BT /F1 14 Tf 72 760 Td (Amount: 900 EUR) Tj ET";
    pdf +=
        "7 0 obj\n<< /Type /Page /Parent 9 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> "
        ">> "
        "/Contents 8 0 R >>\nendobj\n8 0 obj\n<< /Length " +
        QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
        "\nendstream\nendobj\n9 0 obj\n<< /Type /Pages /Kids [7 0 R] /Count 1 >>\nendobj\n10 0 obj\n<< /Type "
        "/Catalog /Pages 9 0 R >>\nendobj\n11 0 obj\n(see" +
        (lineStart ? "\n" : " ") + "trailer << /Root 10 0 R >> here)\nendobj\nstartxref\n720\n%%EOF\n";
    return pdf;
}

// Damaged files: a header split by a comment, by a NUL, by each blank; a "trailer" in a string; the revision
// cases whose files viewers rebuild. Each is refused at the check with the message that it is damaged, or
// signed so that it draws as it did with every earlier signature as it read; pdfsig agrees on the signatures.
TEST(PdfSignatureWriterDamaged, RefusedAtTheCheckOrDrawnAsBefore) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_damaged"));
    struct Case {
        QString name;
        QByteArray input;
        // What the writer does: refuse (viewers read the file more than one way), or sign.
        bool refused;
    };
    std::vector<Case> cases = {
        {"header-clean", contentWrittenAgainUnder("5 0 obj\n"), false},
        {"header-split-by-a-comment", contentWrittenAgainUnder("5 0 %c\nobj\n"), true},
        {"header-split-by-a-nul-after-the-number", contentWrittenAgainUnder(QByteArray("5\0 0 obj\n", 9)),
         true},
        {"header-split-by-a-nul-before-obj", contentWrittenAgainUnder(QByteArray("5 0\0obj\n", 8)), true},
        {"header-split-by-a-tab", contentWrittenAgainUnder("5\t0\tobj\n"), false},
        {"header-split-by-a-form-feed", contentWrittenAgainUnder("5\f0\fobj\n"), false},
        {"header-split-by-a-line-feed", contentWrittenAgainUnder("5\n0 obj\n"), true},
        {"header-split-by-a-carriage-return", contentWrittenAgainUnder("5 0\robj\n"), true},
        {"trailer-in-a-string", trailerInAString(false), true},
        {"trailer-in-a-string-at-a-line-start", trailerInAString(true), true},
    };
    // The revision cases viewers rebuild that the writer, before it read them as the analysis does, signed
    // into other amounts; the others of their kind are judged by the same property.
    const QStringList refusedCases = {"rebuilt-header-comment-before-obj.pdf",
                                      "rebuilt-header-piece-ends-before-obj.pdf",
                                      "rebuilt-header-piece-ends-before-obj-after-comment.pdf",
                                      "rebuilt-header-piece-ends-before-obj-mid-line.pdf",
                                      "rebuilt-object-after-long-comment.pdf",
                                      "rebuilt-object-number-split-by-line-length.pdf"};
    const QDir revisionCases(test::fixturePath(QStringLiteral("signed-pdf/revision-cases")));
    for (const QString& file :
         revisionCases.entryList({QStringLiteral("rebuilt-*.pdf")}, QDir::Files, QDir::Name)) {
        Case c{file.chopped(4), test::readFile(revisionCases.filePath(file)), refusedCases.contains(file)};
        if (!c.refused) c.refused = PAdESUpdateCheck::refusal(c.input, {fieldOnPage()}).has_value();
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(c.input, {fieldOnPage()});
        ASSERT_EQ(refusal.has_value(), c.refused)
            << (refusal ? refusal->reason.toStdString() : std::string());
        if (refusal) {
            EXPECT_EQ(refusal->cause, QLatin1String(PAdESUpdateCheck::kDamaged));
            EXPECT_TRUE(
                refusal->reason.contains(QLatin1String("damaged so that viewers may show it differently")) &&
                refusal->reason.contains(QLatin1String("save it again from a viewer")))
                << refusal->reason.toStdString();
            // The writer itself refuses such a file, whoever asks.
            try {
                PdfSignatureWriter::prepare(c.input, requestFor(fieldOnPage()));
                ADD_FAILURE() << "prepared";
            } catch (const SignatureException& e) {
                EXPECT_EQ(e.code(), QLatin1String(PdfSignatureWriter::kDamagedCode));
            }
            continue;
        }
        const QByteArray signedPdf = signWith(c.input, fieldOnPage());
        ASSERT_TRUE(signedPdf.startsWith(c.input));
        expectDrawnAndReadAsBefore(c.input, signedPdf, 36);
        EXPECT_EQ(openedOrCheckedOtherwise(c.input, signedPdf), QString());
        const QString path = out + QLatin1Char('/') + c.name + QStringLiteral("-signed.pdf");
        test::writeFile(path, signedPdf);
        test::writeFile(out + QLatin1Char('/') + c.name + QStringLiteral(".pdf"), c.input);
        const test::PdfsigReport verdicts = test::pdfsig(path);
        ASSERT_FALSE(verdicts.valid.empty()) << verdicts.output.toStdString();
        EXPECT_TRUE(verdicts.valid.back()) << verdicts.output.toStdString();
    }
}

// A last update beside a classic table (/XRefStm) that readers of the table alone do not see. Another
// signer's tool adding its signature so (its value in the table; the field, page, form and catalog in an
// object stream only the stream lists; its widget's appearance too, or none) is signed: the signed copy reads
// one way, draws as the input in the
// three renderers (our widget drawing nothing), and its three signatures read intact in both readers and
// valid for pdfsig. The same layout drawing another amount for the stream's readers is refused, after a
// signature or in a document never signed.
TEST(PdfSignatureWriterDamaged, UpdateUnseenBesideTableSignedOnlyWhereItAddsASignature) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_damaged"));
    struct Case {
        const char* fixture;
        bool signs;
    };
    const Case cases[] = {
        {"signed-pdf/hybrid-second-signature.pdf", true},
        {"signed-pdf/hybrid-second-signature-drawn.pdf", true},
        {"signed-pdf/hybrid-other-amount.pdf", false},
        {"signed-pdf/hybrid-other-amount-unsigned.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray input = fixtureBytes(QString::fromLatin1(c.fixture));
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {fieldOnPage()});
        if (!c.signs) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->cause, QLatin1String(PAdESUpdateCheck::kDamaged))
                << refusal->reason.toStdString();
            EXPECT_THROW(PdfSignatureWriter::prepare(input, requestFor(fieldOnPage())), SignatureException);
            continue;
        }
        ASSERT_FALSE(refusal.has_value()) << refusal->reason.toStdString();
        PdfSignatureRequest request = requestFor(fieldOnPage());
        request.image = QImage();
        PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, request);
        const QByteArray cms = testSigner().sign(prepared.digest);
        const QByteArray signedPdf = PdfSignatureWriter::embed(std::move(prepared), cms);
        ASSERT_TRUE(signedPdf.startsWith(input));
        const std::optional<QString> differs = PdfRevisions(signedPdf).readingsDiffer();
        EXPECT_FALSE(differs.has_value()) << differs.value_or(QString()).toStdString();
        for (const test::Renderer renderer : test::kThreeRenderers)
            EXPECT_EQ(
                test::drawnOtherwise(renderer, test::draw(renderer, input), test::draw(renderer, signedPdf)),
                QString());
        for (const bool own : {true, false})
            EXPECT_EQ(intactSignatures(signedPdf, own), std::vector<bool>(3, true)) << (own ? "own" : "qpdf");
        const QString path = out + QLatin1Char('/') +
                             QFileInfo(QString::fromLatin1(c.fixture)).completeBaseName() +
                             QStringLiteral("-signed.pdf");
        test::writeFile(path, signedPdf);
        const test::PdfsigReport verdicts = test::pdfsig(path);
        EXPECT_EQ(verdicts.valid, std::vector<bool>(3, true)) << verdicts.output.toStdString();
        EXPECT_EQ(test::qpdfCheck(path).exitCode, 0);
    }
}

// The fixtures the check refuses, each with its cause; it signs every other. The files of
// signed-pdf/reading-cases/ and signed-pdf/reader-variations/ (which viewers may read more than one way) are
// left out: their own tests judge them.
const std::map<QString, const char*>& refusedFixtures() {
    static const std::map<QString, const char*> refused = {
        {"external/pyhanko/certified-with-indirect-refs-in-dir.pdf", PAdESUpdateCheck::kCertified},
        {"pdf/damaged-header-split-by-comment.pdf", PAdESUpdateCheck::kDamaged},
        {"pdf/empty-0-bytes.pdf", PAdESUpdateCheck::kUnreadable},
        {"pdf/encrypted-owner-only-aes256.pdf", PAdESUpdateCheck::kProtected},
        {"pdf/encrypted-user-password-aes128.pdf", PAdESUpdateCheck::kProtected},
        {"pdf/not-a-pdf-png-renamed.pdf", PAdESUpdateCheck::kUnreadable},
        {"pdf/truncated.pdf", PAdESUpdateCheck::kUnreadable},
        {"signed-pdf/pdfsig-encrypted-owner-only.pdf", PAdESUpdateCheck::kProtected},
        // Readings that differ on a reachable object: a table and the stream beside it, a number listed
        // twice, an object stream's slot that holds another object or none.
        {"signed-pdf/revision-cases/ambiguous-table-and-stream.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/xref-stream-lists-object-twice.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/packed-annotation-slot-names-another-object.pdf",
         PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/packed-annotation-slot-out-of-range.pdf", PAdESUpdateCheck::kDamaged},
        // The same, from a row naming another object's header (its last revision lists two objects at one
        // header) and from an object stream that holds the slot's object nowhere (strict readers drop it,
        // others rebuild the table and keep it).
        {"external/dss-pdf/dss-2236--hide.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/packed-annotation-slot-holds-another-number.pdf",
         PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/certified-p1-timestamp-without-type.pdf", PAdESUpdateCheck::kCertified},
        {"signed-pdf/revision-cases/certified-p1-timestamped.pdf", PAdESUpdateCheck::kCertified},
        {"signed-pdf/revision-cases/certified-p1-validation-data.pdf", PAdESUpdateCheck::kCertified},
        {"signed-pdf/revision-cases/chain-startxref-names-nothing.pdf", PAdESUpdateCheck::kDamaged},
        // The content written again as "4 1 obj" while the page names "4 0 R": found by number by some
        // renderers, dropped by another.
        {"signed-pdf/revision-cases/content-redefined-new-generation.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-content-copied-past-the-bound.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-header-comment-before-obj.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-header-piece-ends-before-obj-after-comment.pdf",
         PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-header-piece-ends-before-obj-mid-line.pdf",
         PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-header-piece-ends-before-obj.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-object-after-long-comment.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-object-number-split-by-line-length.pdf",
         PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-trailer-then-xref-stream.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/rebuilt-trailer-then-xrefstm-dictionary.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/revision-cases/startxref-zero-without-trailer.pdf", PAdESUpdateCheck::kUnreadable},
        // A hybrid update that only readers of the stream beside its table see, drawing another amount for
        // them (after a signature, and in a document never signed).
        {"signed-pdf/hybrid-other-amount.pdf", PAdESUpdateCheck::kDamaged},
        {"signed-pdf/hybrid-other-amount-unsigned.pdf", PAdESUpdateCheck::kDamaged},
    };
    return refused;
}

// Every PDF of the fixtures the writer signs (those its check lets through): its signature draws every page
// as before, annotations hidden, and every earlier signature reads as it read, in both readers. What it
// refuses is named, with its cause (refusedFixtures).
TEST(PdfSignatureWriterFixtures, WhatItSignsDrawsAsBeforeAndKeepsEverySignature) {
    int signedWithEarlier = 0;
    int signedAlone = 0;
    std::map<QString, int> refusedBy;
    std::set<QString> seen;
    const QDir fixtures(test::fixturePath(QString()));
    QDirIterator files(fixtures.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = fixtures.relativeFilePath(path);
        SCOPED_TRACE(relative.toStdString());
        seen.insert(relative);
        const QByteArray input = test::readFile(path);
        const bool pinned = !relative.startsWith(QLatin1String("signed-pdf/reading-cases/")) &&
                            !relative.startsWith(QLatin1String("signed-pdf/reader-variations/"));
        const auto expected = refusedFixtures().find(relative);
        const QString expectedCause =
            expected == refusedFixtures().end() ? QString() : QString::fromLatin1(expected->second);
        const auto refusal = PAdESUpdateCheck::refusal(input, {fieldOnPage()});
        if (pinned) {
            EXPECT_EQ(refusal ? refusal->cause : QString(), expectedCause)
                << (refusal ? refusal->reason.toStdString() : std::string("signed"));
        }
        if (refusal) {
            ++refusedBy[refusal->cause];
            // A refusal is the writer's own: its first phase refuses too, or the analysis found that the
            // signature would change how an earlier one reads.
            const bool judged = refusal->cause == QLatin1String(PAdESUpdateCheck::kCertified) ||
                                refusal->cause == QLatin1String(PAdESUpdateCheck::kSignatures) ||
                                refusal->cause == QLatin1String(PAdESUpdateCheck::kChanged);
            if (!judged) {
                EXPECT_THROW(PdfSignatureWriter::prepare(input, requestFor(fieldOnPage())),
                             SignatureException);
            }
            continue;
        }
        const QByteArray signedPdf = signWith(input, fieldOnPage());
        expectDrawnAndReadAsBefore(input, signedPdf, 18);
        (intactSignatures(input, true).empty() ? signedAlone : signedWithEarlier) += 1;
    }
    EXPECT_GT(signedAlone, 0);
    EXPECT_GT(signedWithEarlier, 0);
    for (const auto& [name, cause] : refusedFixtures())
        EXPECT_TRUE(seen.count(name)) << "no fixture " << name.toStdString();
    // What the writer did with the fixtures, for whoever reads the test's output.
    QString refused;
    for (const auto& [cause, count] : refusedBy) refused += QStringLiteral(" %1 %2").arg(cause).arg(count);
    std::printf("signed %d (%d with earlier signatures); refused:%s\n", signedAlone + signedWithEarlier,
                signedWithEarlier, qPrintable(refused));
}

// Every PDF of the fixtures the writer writes (its first phase refuses none of the kinds it can write, also
// where the check refuses the signature for what it would change): each of Poppler, MuPDF and Ghostscript
// that opens the fixture opens the signed copy, and qpdf checks it clean where it checks the fixture clean.
// Apart from the test above, whose drawings take most of its time; the renderers run for a few fixtures at
// once.
TEST(PdfSignatureWriterFixtures, EverySignedCopyOpensWhereTheDocumentOpened) {
    struct Signed {
        QString path;
        QByteArray input;
        QByteArray output;
    };
    std::vector<Signed> copies;
    QDirIterator files(test::fixturePath(QString()), {QStringLiteral("*.pdf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        Signed copy{files.next(), {}, {}};
        copy.input = test::readFile(copy.path);
        try {
            copy.output = signWith(copy.input, fieldOnPage());
        } catch (const SignatureException&) {
            continue;
        }
        copies.push_back(std::move(copy));
    }
    EXPECT_GT(copies.size(), 0u);
    constexpr std::size_t kAtOnce = 3;
    for (std::size_t from = 0; from < copies.size(); from += kAtOnce) {
        std::vector<std::future<QString>> checks;
        for (std::size_t i = from; i < std::min(copies.size(), from + kAtOnce); ++i)
            checks.push_back(std::async(std::launch::async, [&copy = copies[i]] {
                return openedOrCheckedOtherwise(copy.input, copy.output);
            }));
        for (std::size_t i = 0; i < checks.size(); ++i)
            EXPECT_EQ(checks[i].get(), QString()) << copies[from + i].path.toStdString();
    }
}

// What the check refuses besides damaged files, with its cause: a document that needs a password or is
// encrypted, one that is no PDF, a page outside the document, a certification that allows no change; and a
// document it lets through.
TEST(PAdESUpdateCheck, RefusesWithItsCauseBeforeAnythingIsAsked) {
    struct Case {
        const char* file;
        int page;
        const char* cause;  // null: signed
    };
    const Case cases[] = {
        {"pdf/minimal-1.4-classic-xref.pdf", 1, nullptr},
        {"pdf/encrypted-owner-only-aes256.pdf", 1, PAdESUpdateCheck::kProtected},
        {"pdf/encrypted-user-password-aes128.pdf", 1, PAdESUpdateCheck::kProtected},
        {"pdf/truncated.pdf", 1, PAdESUpdateCheck::kUnreadable},
        {"pdf/minimal-1.4-classic-xref.pdf", 2, PAdESUpdateCheck::kUnreadable},
        {"signed-pdf/revision-cases/certified-p1-validation-data.pdf", 1, PAdESUpdateCheck::kCertified},
        {"external/pyhanko/certified-with-indirect-refs-in-dir.pdf", 1, PAdESUpdateCheck::kCertified},
        {"signed-pdf/revision-cases/certified-p2-signed-again.pdf", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<PAdESRefusal> refusal =
            PAdESUpdateCheck::refusal(fixtureBytes(QString::fromLatin1(c.file)), {fieldOnPage(c.page)});
        if (!c.cause) {
            EXPECT_FALSE(refusal) << refusal->reason.toStdString();
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->cause, QLatin1String(c.cause)) << refusal->reason.toStdString();
        EXPECT_FALSE(refusal->reason.isEmpty());
    }
}

// A judged update that changes what the document shows is a change; the writer's own update is none, also
// after a document whose startxref cannot be read (no end marker closes its revision).
TEST(PdfRevisions, JudgesAnUpdateAfterTheDocumentItWasAppendedTo) {
    const QByteArray minimal = fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"));
    QByteArray drawn = minimal;
    const QByteArray stream = "BT /F1 14 Tf 72 700 Td (Amount: 900 EUR) Tj ET";
    drawn += "7 0 obj\n<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
             "\nendstream\nendobj\n";
    const QByteArray page =
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
        "/F1 4 0 R >> >> /Contents [5 0 R 7 0 R] >>\nendobj\n";
    const qsizetype pageAt = drawn.size();
    drawn += page;
    const qsizetype xref = drawn.size();
    drawn += "xref\n3 1\n" + QByteArray::number(pageAt).rightJustified(10, '0') + " 00000 n \n7 1\n" +
             QByteArray::number(minimal.size()).rightJustified(10, '0') +
             " 00000 n \ntrailer\n<< /Size 8 /Root 1 0 R /Info 6 0 R /Prev 715 >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    const std::optional<PdfLaterChange> change = PdfRevisions(drawn).firstChangeByUpdate(minimal.size());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->toString(), QStringLiteral("object 3 0 in revision 2: page changed in /Contents"));

    for (const QByteArray& document :
         {minimal, QByteArray(minimal).replace("startxref\n715", "startxref\n7x5")}) {
        PdfSignatureRun run(document);
        const PreparedPdfSignature prepared = run.prepare(requestFor(fieldOnPage()));
        run.keepUnsigned(prepared);
        PdfRevisions revisions(run.bytes());
        revisions.setValueCheck([&](const PdfGivenValue& value) {
            return value.byteRange == prepared.byteRange ? PdfValueKind::signature : PdfValueKind::none;
        });
        const std::optional<PdfLaterChange> own = revisions.firstChangeByUpdate(document.size());
        EXPECT_FALSE(own) << own->toString().toStdString();
    }
}

// A mail's header before "%PDF-": the update's cross-reference offsets count from the PDF header as the
// earlier section's do, its byte range from the file's first byte as validators count it; qpdf finds nothing
// wrong and pdfsig calls the signature valid.
TEST(PdfSignatureWriter, CountsOffsetsFromThePdfHeader) {
    const QByteArray input = "From: accounts@example.test\r\nSubject: invoice\r\n\r\n" +
                             fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"));
    // The check judges the document from its header as well.
    EXPECT_FALSE(PAdESUpdateCheck::refusal(input, {fieldOnPage()}));
    const QByteArray signedPdf = signWith(input, fieldOnPage());
    const QString path = test::testOutputDir(QStringLiteral("pdf_signature_writer")) +
                         QStringLiteral("/mail-header-signed.pdf");
    test::writeFile(path, signedPdf);
    const test::ToolRun qpdf = test::qpdfCheck(path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output.toStdString();
    const test::PdfsigReport verdicts = test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
    // The new section lies where the last startxref says, counted from the header.
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const qsizetype header = input.indexOf("%PDF-");
    const qint64 table = startxref.match(QString::fromLatin1(signedPdf)).captured(1).toLongLong();
    EXPECT_TRUE(signedPdf.mid(header + table).startsWith("xref"));
    // The analysis reads it as viewers do: its signature, intact in both readers; and so, signed again, both.
    for (const bool own : {true, false}) EXPECT_EQ(intactSignatures(signedPdf, own), std::vector<bool>{true});
    const QByteArray twice = signWith(signedPdf, fieldOnPage());
    for (const bool own : {true, false})
        EXPECT_EQ(intactSignatures(twice, own), (std::vector<bool>{true, true}));
}

// An /Info that names the catalog: the writer writes no /ModDate into it (it would change the catalog), so a
// second signature leaves the first intact in both readers.
TEST(PdfSignatureWriter, WritesModDateOnlyIntoAnInformationDictionaryOfItsOwn) {
    const QByteArray input = fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"))
                                 .replace("/Info 6 0 R", "/Info 1 0 R");
    const QByteArray once = signWith(input, fieldOnPage());
    EXPECT_FALSE(once.mid(input.size()).contains("/ModDate"));
    const QByteArray twice = signWith(once, fieldOnPage());
    EXPECT_FALSE(twice.mid(once.size()).contains("/ModDate"));
    for (const bool own : {true, false})
        EXPECT_EQ(intactSignatures(twice, own), (std::vector<bool>{true, true}));
    // An information dictionary of its own gets it.
    const QByteArray plain =
        signWith(fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")), fieldOnPage());
    EXPECT_TRUE(plain.contains("/ModDate"));
}

// The minimal invoice whose page tree lists its page twice, then a second page: /Kids [3 0 R 3 0 R 7 0 R].
QByteArray pageListedTwice() {
    QByteArray input = fixtureBytes(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"));
    const QByteArray stream = "BT /F1 14 Tf 72 760 Td (The second page) Tj ET";
    const qsizetype pageAt = input.size();
    input +=
        "7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> "
        ">> "
        "/Contents 8 0 R >>\nendobj\n";
    const qsizetype contentAt = input.size();
    input += "8 0 obj\n<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
             "\nendstream\nendobj\n";
    const qsizetype pagesAt = input.size();
    input += "2 0 obj\n<< /Type /Pages /Kids [3 0 R 3 0 R 7 0 R] /Count 3 >>\nendobj\n";
    const qsizetype xref = input.size();
    input += "xref\n2 1\n" + QByteArray::number(pagesAt).rightJustified(10, '0') + " 00000 n \n7 2\n" +
             QByteArray::number(pageAt).rightJustified(10, '0') + " 00000 n \n" +
             QByteArray::number(contentAt).rightJustified(10, '0') +
             " 00000 n \ntrailer\n<< /Size 9 /Root 1 0 R /Info 6 0 R /Prev 715 >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    return input;
}

// A page listed twice in /Kids counts twice, as viewers count it: the writer puts a field placed on the third
// page Poppler shows on that page, and the analysis finds it there.
TEST(PdfSignatureWriter, CountsPagesAsViewersCountThem) {
    const QByteArray input = pageListedTwice();
    ASSERT_EQ(Poppler::Document::loadFromData(input)->numPages(), 3);

    const QByteArray signedPdf = signWith(input, fieldOnPage(3));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/P 7 0 R"))
                    .match(QString::fromLatin1(signedPdf.mid(input.size())))
                    .hasMatch());
    standalone::DocumentPades pades;
    pades.bytes = signedPdf;
    pades.parse();
    ASSERT_EQ(pades.signatures.size(), 1u);
    EXPECT_EQ(pades.signatures[0].page, 3);
    EXPECT_EQ(pades.pageCount(), 3);
}

// A field on a page whose object the page tree lists twice would show on both places: the check at
// confirmation refuses it as a change to what the document shows (whose words say to print it to a PDF or
// sign it in a P7M envelope), and the writer itself refuses it, whoever asks; a page listed once is signed.
TEST(PdfSignatureWriter, RefusesAPageListedTwiceInThePageTree) {
    const QByteArray input = pageListedTwice();
    for (const int page : {1, 2}) {
        SCOPED_TRACE(page);
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {fieldOnPage(page)});
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->cause, QLatin1String(PAdESUpdateCheck::kChanged));
        EXPECT_TRUE(refusal->reason.contains(QLatin1String("same page object")))
            << refusal->reason.toStdString();
        try {
            PdfSignatureWriter::prepare(input, requestFor(fieldOnPage(page)));
            ADD_FAILURE() << "prepared";
        } catch (const SignatureException& e) {
            EXPECT_EQ(e.code(), QLatin1String(PdfSignatureWriter::kRepeatedPageCode));
        }
    }
    // A run whose later field lies on such a page is refused as well.
    EXPECT_TRUE(PAdESUpdateCheck::refusal(input, {fieldOnPage(3), fieldOnPage(1)}));
    EXPECT_FALSE(PAdESUpdateCheck::refusal(input, {fieldOnPage(3)}));
}

}  // namespace writer_checks
