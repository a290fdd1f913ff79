// The writer's output where viewers read a document's structure in ways a signature must not upset, on small
// documents made here from their bytes: a form that asks viewers to draw its fields anew (/NeedAppearances
// true), with and without earlier signatures, certified for form filling, its fields with and without their
// own appearances; two pages sharing one /Annots array; a page whose /Annots or /Contents names an object the
// document never defines; a last startxref that names the blank line before its section. Each is refused at
// the check with its cause, or signed twice (as the check and the signing both make a field's request) so
// that the program's viewer (Poppler) and MuPDF draw each stamp where it was placed and every other pixel of
// every page as before, and every earlier signature reads as it read, in both readers of the revisions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <iostream>
#include <map>

#include "core/pdf/pdf_render_library.h"
#include "signatures/analysis/document_pades.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/embedding/pades_update_check.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "signatures/pdf/pdf_update_source.h"
#include "signatures/pdf/pdf_used_numbers.h"
#include "support/pades_integrity.h"
#include "support/pdf_renderers.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace writer_forms {

test::TestSigner& testSigner() {
    static test::TestSigner instance;
    return instance;
}

// A stream object's text.
QByteArray stream(const QByteArray& entries, const QByteArray& data) {
    return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// A PDF of `objects` (by number, generation 0) in one classic section; numbers not given are free.
QByteArray pdfOf(const std::map<int, QByteArray>& objects, const QByteArray& trailerEntries = "/Root 1 0 R") {
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, qsizetype> offsets;
    for (const auto& [number, text] : objects) {
        offsets[number] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + text + "\nendobj\n";
    }
    const int size = objects.rbegin()->first + 1;
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int number = 1; number < size; ++number)
        out += offsets.count(number)
                   ? QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n"
                   : QByteArray("0000000000 00000 f \n");
    out += "trailer\n<< /Size " + QByteArray::number(size) + ' ' + trailerEntries + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// `pdf` with one update of another tool: `written` (by number), a classic section linking to the one the
// last startxref names, then the byte ranges and a CMS over them put into the last signature dictionary of
// `written` (its /ByteRange "[0 0000000000 0000000000 0000000000]", its /Contents zeros).
QByteArray withToolSignature(const QByteArray& pdf, const std::map<int, QByteArray>& written) {
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QByteArray previous = startxref.match(QString::fromLatin1(pdf)).captured(1).toLatin1();
    QByteArray out = pdf;
    QByteArray table = "xref\n";
    for (const auto& [number, text] : written) {
        table += QByteArray::number(number) + " 1\n" +
                 QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(number) + " 0 obj\n" + text + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += table + "trailer\n<< /Size " + QByteArray::number(written.rbegin()->first + 1) +
           " /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    const qsizetype contents = out.lastIndexOf("/Contents <") + 10;
    const qsizetype after = out.indexOf('>', contents) + 1;
    const auto padded = [](qsizetype n) { return QByteArray::number(n).rightJustified(10, '0'); };
    out.replace(out.lastIndexOf("[0 0000000000"), 35,
                "[0 " + padded(contents) + ' ' + padded(after) + ' ' + padded(out.size() - after));
    const QByteArray digest =
        QCryptographicHash::hash(out.left(contents) + out.mid(after), QCryptographicHash::Sha256);
    const QByteArray hex = testSigner().sign(digest).toHex().toUpper();
    out.replace(contents + 1, hex.size(), hex);
    return out;
}

// The invoice's page content, its font and the parts of a form every fixture shares.
const QByteArray kContent = "BT /F1 14 Tf 72 760 Td (Amount: 100 EUR) Tj ET";
const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

QByteArray page(const QByteArray& entries) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> " +
           entries + " >>";
}

// A one-page invoice with a form that asks viewers to draw its fields anew, holding one text field "name"
// (object 8) with the value "Hello" drawn by its own appearance (object 9, written as Poppler draws it
// anew) showing `shown`, or carrying no appearance; `catalogEntries` go into the catalog.
std::map<int, QByteArray> redrawnForm(bool appearance = true, const QByteArray& shown = "Hello") {
    std::map<int, QByteArray> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, page("/Contents 5 0 R /Annots [8 0 R]")},
        {4, kFont},
        {5, stream({}, kContent)},
        {7,
         "<< /Fields [8 0 R] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> "
         ">>"},
        {8,
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello) /F 4 /P 3 0 R /Rect [100 500 300 "
         "530] "
         "/DA (/Helv 12 Tf 0 g)" +
             QByteArray(appearance ? " /AP << /N 9 0 R >>" : "") + " >>"},
    };
    if (appearance)
        objects[9] = stream(
            "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 4 0 R >> >>",
            "/Tx BMC q BT /Helv 12 Tf 0 g 2 10.2 Td (" + shown + ") Tj ET Q EMC");
    return objects;
}

// `pdf` (whose page 1 is object 3 with a direct /Annots array, whose form is object 7 with a direct /Fields
// array) signed invisibly by another tool, its widget on page 1 (objects 20 and 21); `level` 2 certifies
// the document for form filling (catalog /Perms).
QByteArray signedByAnotherTool(const QByteArray& pdf, const std::map<int, QByteArray>& objects,
                               int level = 0) {
    std::map<int, QByteArray> written;
    written[3] = QByteArray(objects.at(3)).replace("/Annots [8 0 R]", "/Annots [8 0 R 20 0 R]");
    written[7] = QByteArray(objects.at(7)).replace("/Fields [8 0 R]", "/Fields [8 0 R 20 0 R] /SigFlags 3");
    if (level > 0) written[1] = QByteArray(objects.at(1)).replace(">>", "/Perms << /DocMDP 21 0 R >> >>");
    written[20] =
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Tool1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 21 0 R >>";
    written[21] =
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20260301120000Z) " +
        (level > 0 ? "/Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type "
                     "/TransformParams /P " +
                         QByteArray::number(level) + " /V /1.2 >> >>] "
                   : QByteArray()) +
        "/ByteRange [0 0000000000 0000000000 0000000000] /Contents <" + QByteArray(16384, '0') + "> >>";
    return withToolSignature(pdf, written);
}

// Two pages showing one /Annots array (object 10: a red square, object 11, drawn by its appearance 12).
QByteArray twoPagesSharingAnnotations() {
    return pdfOf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
        {3, page("/Contents 5 0 R /Annots 10 0 R")},
        {4, kFont},
        {5, stream({}, kContent)},
        {6, page("/Contents 5 0 R /Annots 10 0 R")},
        {10, "[11 0 R]"},
        {11, "<< /Type /Annot /Subtype /Square /Rect [400 700 500 760] /C [1 0 0] /AP << /N 12 0 R >> >>"},
        {12, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 60]", "1 0 0 RG 4 w 2 2 96 56 re S")},
    });
}

// A one-page invoice whose page writes `entries` (its /Contents, its /Annots), its objects numbered up to
// `size` - 1 (an information dictionary, fonts no page uses).
QByteArray invoiceWithPage(const QByteArray& entries, int size = 6) {
    std::map<int, QByteArray> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, page(entries)},
        {4, kFont},
        {5, stream({}, kContent)},
    };
    if (size > 6) objects[6] = "<< /Producer (invoice maker) >>";
    for (int number = 7; number < size; ++number) objects[number] = kFont;
    return pdfOf(objects, size > 6 ? "/Root 1 0 R /Info 6 0 R" : "/Root 1 0 R");
}

// The invoice with a blank line (`blank`, its end of line included) before its section: its last startxref,
// which named the section, names the blank line.
QByteArray startxrefOnABlankLine(const QByteArray& blank) {
    QByteArray pdf = invoiceWithPage("/Contents 5 0 R");
    return pdf.insert(pdf.lastIndexOf("xref\n0 "), blank);
}

// Where a person places a field, on the page as shown (points from its top-left corner).
struct Place {
    int page;
    double x;
    double y;
};
constexpr double kWidth = 150;
constexpr double kHeight = 45;

PAdESField fieldAt(const Place& place, const QString& name) {
    return PAdESField(place.page, PageRotation::none, name, test::pngBytes(test::asymmetricImage()), place.x,
                      place.y, kWidth, kHeight);
}

// `pdf` signed with `field` as the signing run signs it: the field's request made as the check makes it.
QByteArray signedWith(const QByteArray& pdf, const PAdESField& field) {
    PdfSignatureRun run(pdf);
    const PdfSignatureRequest request =
        pdfSignatureRequest(field, QImage::fromData(field.image), QStringLiteral("Mario Rossi"),
                            QDateTime::currentDateTime(), 16384);
    const PreparedPdfSignature prepared = run.prepare(request);
    run.embed(prepared, testSigner().sign(prepared.digest));
    return run.takeBytes();
}

// The pages of `pdf` as the program's viewer draws them (Poppler) and as MuPDF draws them, at 72 dpi.
std::vector<QImage> viewerPages(const QByteArray& pdf) {
    PdfRenderLibrary library;
    PdfDocumentInfo info;
    PdfRenderLibrary::Failure failure;
    const int id = library.open(pdf, PdfPageSizes::all, info, failure);
    std::vector<QImage> pages;
    for (int number = 1; id > 0 && number <= info.pageCount(); ++number)
        pages.push_back(
            library.render(id, PdfRenderRequest(number), failure).convertToFormat(QImage::Format_RGB32));
    return pages;
}

std::vector<QImage> mupdfPages(const QByteArray& pdf) {
    const QTemporaryDir folder;
    test::writeFile(folder.filePath(QStringLiteral("in.pdf")), pdf);
    test::runTool(QStringLiteral("mutool"),
                  {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("72"),
                   QStringLiteral("-o"), folder.filePath(QStringLiteral("page-%d.png")),
                   folder.filePath(QStringLiteral("in.pdf"))});
    std::vector<QImage> pages;
    for (int number = 1;; ++number) {
        const QImage image(folder.filePath(QStringLiteral("page-%1.png").arg(number)));
        if (image.isNull()) break;
        pages.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return pages;
}

// The stamp's box on the shown page, in pixels at 72 dpi, with a pixel of margin for its edges.
QRect stampBox(const Place& place) {
    return QRect(int(place.x) - 1, int(place.y) - 1, int(kWidth) + 3, int(kHeight) + 3);
}

// `after` draws the stamps of `places` where they were placed on its pages (the appearance's green quarter
// at each field's top-left, its blue band at its bottom), and every other pixel as `before` does.
void expectStampsAndNothingElse(const std::vector<QImage>& before, const std::vector<QImage>& after,
                                const std::vector<Place>& places, const QString& saveAs) {
    ASSERT_EQ(after.size(), before.size()) << "pages drawn";
    ASSERT_FALSE(after.empty());
    for (std::size_t i = 0; i < after.size(); ++i) {
        after[i].save(saveAs + QStringLiteral("-page%1.png").arg(i + 1));
        ASSERT_EQ(after[i].size(), before[i].size());
        std::vector<QRect> stamps;
        for (const Place& place : places) {
            if (place.page != int(i) + 1) continue;
            stamps.push_back(stampBox(place));
            const QColor topLeft = after[i].pixelColor(int(place.x + kWidth / 4), int(place.y + kHeight / 4));
            const QColor bottom =
                after[i].pixelColor(int(place.x + kWidth / 2), int(place.y + kHeight * 0.9));
            EXPECT_TRUE(topLeft.green() > 150 && topLeft.red() < 80 && topLeft.blue() < 80)
                << "page " << i + 1 << " top-left " << topLeft.name().toStdString();
            EXPECT_TRUE(bottom.blue() > 150 && bottom.red() < 80 && bottom.green() < 80)
                << "page " << i + 1 << " bottom " << bottom.name().toStdString();
        }
        int changed = 0;
        for (int y = 0; y < after[i].height(); ++y)
            for (int x = 0; x < after[i].width(); ++x) {
                const bool inStamp = std::any_of(stamps.begin(), stamps.end(),
                                                 [&](const QRect& r) { return r.contains(x, y); });
                if (!inStamp && after[i].pixel(x, y) != before[i].pixel(x, y)) ++changed;
            }
        EXPECT_EQ(changed, 0) << "pixels changed outside the stamps on page " << i + 1;
    }
}

using test::intactSignatures;

struct FormCase {
    const char* name;
    QByteArray input;
    // Where the two signatures go; the second is signed after the first.
    Place first;
    Place second;
    // The check's cause when it refuses the first, else null.
    const char* refused = nullptr;
};

// Each case refused at the check with its cause (and by the writer itself), or signed twice: both stamps
// drawn where they were placed and nothing else in the viewer's Poppler and in MuPDF; earlier signatures and
// each new one as before in both readers of the revisions and for pdfsig; qpdf finds nothing wrong.
TEST(PdfSignatureWriterForms, StampsDrawnWhereViewersRedrawOrShareOrMissObjectsOrRefusedWithTheirCause) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_forms"));
    const std::map<int, QByteArray> form = redrawnForm();
    const QByteArray formPdf = pdfOf(form, "/Root 1 0 R /Info 6 0 R");
    const Place top{1, 100, 200};
    const Place lower{1, 330, 400};
    const std::vector<FormCase> cases = {
        {"form-redrawn-fields-with-appearances", formPdf, top, lower},
        {"form-redrawn-after-a-signature", signedByAnotherTool(formPdf, form), top, lower},
        {"form-redrawn-certified-for-form-filling", signedByAnotherTool(formPdf, form, 2), top, lower},
        {"two-pages-sharing-annotations", twoPagesSharingAnnotations(), top, {2, 330, 400}},
        {"annotations-name-a-missing-object", invoiceWithPage("/Contents 5 0 R /Annots [20 0 R]", 10), top,
         lower},
        {"contents-name-a-missing-object", invoiceWithPage("/Contents [5 0 R 12 0 R]", 8), top, lower},
        {"startxref-names-a-blank-line", startxrefOnABlankLine("\n"), top, lower},
        {"startxref-names-a-blank-line-crlf", startxrefOnABlankLine("\r\n"), top, lower},
        {"startxref-names-a-line-of-blanks", startxrefOnABlankLine("  \n"), top, lower},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = out + QLatin1Char('/') + QLatin1String(c.name);
        test::writeFile(base + QStringLiteral(".pdf"), c.input);
        const PAdESField first = fieldAt(c.first, QStringLiteral("Signature1"));
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(c.input, {first});
        if (c.refused) {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->cause, QLatin1String(c.refused)) << refusal->reason.toStdString();
            EXPECT_THROW(signedWith(c.input, first), SignatureException);
            continue;
        }
        ASSERT_FALSE(refusal) << refusal->reason.toStdString();

        const std::vector<QImage> viewerBefore = viewerPages(c.input);
        const std::vector<QImage> mupdfBefore = mupdfPages(c.input);
        const std::vector<bool> earlier[2] = {intactSignatures(c.input, false),
                                              intactSignatures(c.input, true)};
        const QByteArray once = signedWith(c.input, first);
        const PAdESField second = fieldAt(c.second, QStringLiteral("Signature2"));
        const std::optional<PAdESRefusal> again = PAdESUpdateCheck::refusal(once, {second});
        ASSERT_FALSE(again) << again->reason.toStdString();
        const QByteArray twice = signedWith(once, second);
        ASSERT_TRUE(twice.startsWith(once) && once.startsWith(c.input));
        test::writeFile(base + QStringLiteral("-signed.pdf"), twice);

        for (const bool own : {false, true}) {
            SCOPED_TRACE(own ? "own reader" : "qpdf");
            std::vector<bool> expected = earlier[own];
            expected.push_back(true);
            EXPECT_EQ(intactSignatures(once, own), expected);
            expected.push_back(true);
            EXPECT_EQ(intactSignatures(twice, own), expected);
        }
        const test::PdfsigReport verdicts = test::pdfsig(base + QStringLiteral("-signed.pdf"));
        EXPECT_EQ(verdicts.valid, std::vector<bool>(earlier[0].size() + 2, true))
            << verdicts.output.toStdString();
        // qpdf finds nothing wrong, or what it found in the input (a reference to a missing content).
        const test::ToolRun qpdf = test::qpdfCheck(base + QStringLiteral("-signed.pdf"));
        EXPECT_TRUE(qpdf.exitCode == 0 ||
                    qpdf.exitCode == test::qpdfCheck(base + QStringLiteral(".pdf")).exitCode)
            << qpdf.output.toStdString();

        {
            SCOPED_TRACE("the program's viewer (Poppler)");
            expectStampsAndNothingElse(viewerBefore, viewerPages(twice), {c.first, c.second},
                                       base + QStringLiteral("-poppler"));
        }
        {
            SCOPED_TRACE("MuPDF");
            expectStampsAndNothingElse(mupdfBefore, mupdfPages(twice), {c.first, c.second},
                                       base + QStringLiteral("-mupdf"));
        }
    }
}

// Each update links to the section a reader of the document finds, where "xref" begins, also where the last
// startxref names the blank line before it; the form no longer asks viewers to draw its fields anew once it
// holds a signature; the signed page gets an /Annots array of its own and the array it shared stays as it
// was; and no object of an update takes a number the document refers to without defining it.
TEST(PdfSignatureWriterForms, UpdatesLinkToTheSectionReadersFindAndTakeNoNumberTheDocumentUses) {
    const Place top{1, 100, 200};
    const QByteArray blank = startxrefOnABlankLine("\r\n");
    const QByteArray blankSigned = signedWith(blank, fieldAt(top, QStringLiteral("Signature1")));
    static const QRegularExpression prev(QStringLiteral("/Prev (\\d+)"));
    const qint64 linked =
        prev.match(QString::fromLatin1(blankSigned.mid(blank.size()))).captured(1).toLongLong();
    EXPECT_TRUE(blank.mid(linked).startsWith("xref\n")) << linked;

    const QByteArray formSigned =
        signedWith(pdfOf(redrawnForm()), fieldAt(top, QStringLiteral("Signature1")));
    EXPECT_TRUE(formSigned.mid(formSigned.lastIndexOf("7 0 obj")).contains("/NeedAppearances false"));

    const QByteArray shared = twoPagesSharingAnnotations();
    const QByteArray sharedSigned = signedWith(shared, fieldAt(top, QStringLiteral("Signature1")));
    const QByteArray update = sharedSigned.mid(shared.size());
    EXPECT_FALSE(update.contains("\n10 0 obj")) << "the shared array is written again";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("3 0 obj\n<<[^\n]*/Annots \\[11 0 R \\d+ 0 R\\]"))
                    .match(QString::fromLatin1(update))
                    .hasMatch())
        << update.left(600).toStdString();

    const std::pair<QByteArray, QByteArray> dangling[] = {{"/Contents 5 0 R /Annots [20 0 R]", "\n20 0 obj"},
                                                          {"/Contents [5 0 R 12 0 R]", "\n12 0 obj"}};
    for (const auto& [entries, missing] : dangling) {
        const QByteArray input = invoiceWithPage(entries, missing.contains("20") ? 10 : 8);
        QByteArray signedPdf = signedWith(input, fieldAt(top, QStringLiteral("Signature1")));
        signedPdf = signedWith(signedPdf, fieldAt({1, 330, 400}, QStringLiteral("Signature2")));
        EXPECT_FALSE(signedPdf.mid(input.size()).contains(missing)) << entries.toStdString();
    }
}

// Which widgets of a form that asks viewers to draw its fields anew the writer gives a new appearance when it
// turns that off: none where the field's own appearance shows its value (split into pieces, in hexadecimal,
// over lines, a value given in UTF-16, a value with characters above Latin-1 in WinAnsiEncoding's codes, a
// checkbox's state, an empty field without one, a hidden widget), and each whose appearance shows an old
// text, a text where the field is empty, no asterisks for a password, a list box's other rows, draws
// through an XObject, or lacks its state's; the analysis reads each signed one's signature intact.
TEST(PdfSignatureWriterForms, DrawsAnewOnlyTheWidgetsThatWouldShowOtherwise) {
    struct Case {
        const char* name;
        QByteArray widget;      // the field's own entries
        QByteArray appearance;  // its normal appearance's content; none: "/AP" is in `widget` or absent
        bool drawn;
    };
    const Case cases[] = {
        {"pieces", "/FT /Tx /V (Hello)", "BT /Helv 12 Tf 2 10 Td [(Hel) -20 (lo)] TJ ET", false},
        {"hexadecimal", "/FT /Tx /V (Hello)", "BT /Helv 12 Tf 2 10 Td <48656C 6C6F> Tj ET", false},
        {"lines", "/FT /Tx /Ff 4096 /V (Hello World)",
         "BT /Helv 12 Tf 2 20 Td (Hello) Tj 0 -14 Td (World) ' ET", false},
        {"utf-16", "/FT /Tx /V <FEFF00480065006C006C006F>", "BT /Helv 12 Tf 2 10 Td (Hello) Tj ET", false},
        {"euro-quotes-dash-in-winansi", "/FT /Tx /V <FEFF20AC0020201C2019201D2014>",
         "BT /Helv 12 Tf 2 10 Td (\\200 \\223\\222\\224\\227) Tj ET", false},
        {"empty", "/FT /Tx", "/Tx BMC EMC", false},
        {"empty-without-appearance", "/FT /Tx", {}, false},
        {"checkbox", "/FT /Btn /V /Yes /AS /Yes /AP << /N << /Yes 9 0 R /Off 9 0 R >> >>", {}, false},
        {"hidden-without-appearance", "/FT /Tx /V (Hello) /F 2", {}, false},
        {"old-text", "/FT /Tx /V (Hello)", "BT /Helv 12 Tf 2 10 Td (Hallo) Tj ET", true},
        {"euro-shown-as-e", "/FT /Tx /V <FEFF20AC>", "BT /Helv 12 Tf 2 10 Td (E) Tj ET", true},
        {"empty-showing-text", "/FT /Tx", "BT /Helv 12 Tf 2 10 Td (Hello) Tj ET", true},
        {"empty-with-a-background", "/FT /Tx /MK << /BG [1 1 0] >>", {}, true},
        {"password-shown", "/FT /Tx /Ff 8192 /V (Hello)", "BT /Helv 12 Tf 2 10 Td (Hello) Tj ET", true},
        {"password-masked", "/FT /Tx /Ff 8192 /V (Hello)", "BT /Helv 12 Tf 2 10 Td (*****) Tj ET", false},
        {"list-box-rows", "/FT /Ch /V (Hello) /Opt [(Hello) (World)]",
         "BT /Helv 12 Tf 2 10 Td (Hello) Tj 0 -14 Td (World) Tj ET", false},
        {"list-box-other-rows", "/FT /Ch /V (Hello) /Opt [(Hello) (World)]",
         "BT /Helv 12 Tf 2 10 Td (Ciao) Tj ET", true},
        {"drawn-through-an-xobject", "/FT /Tx /V (Hello)", "BT /Helv 12 Tf 2 10 Td (Hello) Tj ET /X0 Do",
         true},
        {"checkbox-without-its-state", "/FT /Btn /V /Yes /AS /Yes /AP << /N << /Off 9 0 R >> >>", {}, true},
    };
    const PAdESField field = fieldAt({1, 100, 200}, QStringLiteral("Signature1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, QByteArray> objects = redrawnForm();
        objects[8] =
            "<< /Type /Annot /Subtype /Widget /T (name) /P 3 0 R /Rect [100 500 300 530] /DA (/Helv 12 Tf 0 "
            "g) " +
            c.widget + (c.appearance.isNull() ? QByteArray() : QByteArray(" /AP << /N 9 0 R >>")) + " >>";
        objects.erase(9);
        if (!c.appearance.isNull() || c.widget.contains("9 0 R"))
            objects[9] = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 30]", c.appearance);
        const QByteArray input = pdfOf(objects);
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {field});
        ASSERT_FALSE(refusal) << refusal->reason.toStdString();
        const QByteArray signedPdf = signedWith(input, field);
        const QByteArray update = signedPdf.mid(input.size());
        EXPECT_TRUE(update.contains("/NeedAppearances false"));
        EXPECT_EQ(update.contains("\n8 0 obj"), c.drawn);
        for (const bool own : {false, true})
            EXPECT_EQ(intactSignatures(signedPdf, own), std::vector<bool>{true});
    }
}

// A one-page form that asks viewers to draw its fields anew, its fonts Helvetica (/Helv) and ZapfDingbats
// (/ZaDb) in /DR, holding the field `field` (object 8, its entries; on the page at [100 300 300 330] unless
// they place it) with its own appearance `appearance` (object 9's content) where given.
std::map<int, QByteArray> formWith(const QByteArray& field, const QByteArray& appearance = {}) {
    std::map<int, QByteArray> objects = redrawnForm();
    objects[7] =
        "<< /Fields [8 0 R] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 4 0 R /ZaDb 10 "
        "0 "
        "R >> >> >>";
    objects[10] = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
    const QByteArray rect = field.contains("/Rect") ? QByteArray() : QByteArray(" /Rect [100 300 300 330]");
    objects[8] = "<< /Type /Annot /Subtype /Widget /T (field) /F 4 /P 3 0 R" + rect + ' ' + field +
                 (appearance.isNull() ? QByteArray() : QByteArray(" /AP << /N 9 0 R >>")) + " >>";
    objects.erase(9);
    if (!appearance.isNull())
        objects[9] = stream(
            "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 4 0 R "
            ">> >>",
            appearance);
    return objects;
}

// How much of `box` (page points, its top-left corner from the page's top-left) `after` draws otherwise than
// `before` at 72 dpi: the share of its pixels whose grey differs by more than a quarter of its range (MuPDF
// draws in grey here) from the other drawing's. Where another renderer drew `after`, the share of its pixels
// inked (darker than mid-grey) where no pixel of the other drawing within one pixel of it is, or blank where
// none is, either way: Ghostscript smooths no edge, drawing a line one point wide at a fractional place on
// two pixel rows where Poppler draws one, and a glyph's edge in ink or blank where Poppler draws it grey,
// which alone made a field's border a tenth of its box, and a field of many lines a tenth too.
double differingShare(const QImage& before, const QImage& after, const QRect& box,
                      bool otherRenderer = false) {
    const int reach = otherRenderer ? 1 : 0;
    const auto matched = [&](const QImage& one, const QImage& other, int x, int y) {
        const int grey = qGray(one.pixel(x, y));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                if (!other.valid(x + dx, y + dy)) continue;
                const int near = qGray(other.pixel(x + dx, y + dy));
                if (otherRenderer ? (grey < 128) == (near < 128) : std::abs(grey - near) <= 64) return true;
            }
        return false;
    };
    int differing = 0;
    int all = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            ++all;
            if (!matched(before, after, x, y) || !matched(after, before, x, y)) ++differing;
        }
    return all ? double(differing) / all : 0;
}

// Whether `image` draws anything but white in `box`.
bool inks(const QImage& image, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

// The boxes of the widgets `pdf` writes (their /Rect), on its page of height `height` at 72 dpi with a pixel
// around them.
std::vector<QRect> widgetBoxes(const QByteArray& pdf, int height) {
    static const QRegularExpression rectOf(
        QStringLiteral("/Rect\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    std::vector<QRect> boxes;
    for (const QRegularExpressionMatch& r : rectOf.globalMatch(QString::fromLatin1(pdf))) {
        const double v[4] = {r.captured(1).toDouble(), r.captured(2).toDouble(), r.captured(3).toDouble(),
                             r.captured(4).toDouble()};
        if (v[2] <= v[0] || v[3] <= v[1]) continue;
        boxes.emplace_back(int(v[0]) - 1, height - int(v[3]) - 1, int(v[2] - v[0]) + 3, int(v[3] - v[1]) + 3);
    }
    return boxes;
}

// `signedPdf` (`input` signed with stamps at `stamps`) draws each field of `boxes` in Poppler (the program's
// viewer), MuPDF and Ghostscript as Poppler drew `input` (what the person saw), within a few pixels: inked
// where it was, no more than 5% of the box's pixels differing in Poppler and 8% in the others, their ink
// matched within one pixel of Poppler's (their fonts and the edges of their lines differ a little); and, in
// Poppler and MuPDF, every pixel beyond the fields and stamps as each drew the input (Ghostscript draws some
// fields of the input anew in its own way, beyond their box), `alsoRedrawn` aside. Prints the shares, and
// how many fields each renderer inks inside their border, with those of its drawing of the input.
void expectFieldsDrawnAsSeen(const QByteArray& input, const QByteArray& signedPdf,
                             const std::vector<QRect>& boxes, const std::vector<Place>& stamps,
                             const QString& base, const char* name,
                             const std::vector<QRect>& alsoRedrawn = {}) {
    const test::Drawing seen = test::draw(test::Renderer::poppler, input, 72);
    ASSERT_TRUE(seen.opened);
    const QImage seenPage = seen.pages[0].convertToFormat(QImage::Format_RGB32);
    QString measured;
    for (const test::Renderer renderer : test::kThreeRenderers) {
        SCOPED_TRACE(test::rendererName(renderer));
        const test::Drawing before = test::draw(renderer, input, 72);
        const test::Drawing after = test::draw(renderer, signedPdf, 72);
        ASSERT_TRUE(after.opened && before.opened);
        const QImage page = after.pages[0].convertToFormat(QImage::Format_RGB32);
        page.save(base + QStringLiteral("-%1.png").arg(QLatin1String(test::rendererName(renderer))));
        const QImage beforePage = before.pages[0].convertToFormat(QImage::Format_RGB32);
        double worst = 0;
        double worstBefore = 0;
        // The fields inked inside their border (3 pixels in): in the signed copy and in the input.
        int inkedAfter = 0;
        int inkedBefore = 0;
        for (const QRect& box : boxes) {
            // Poppler compared with itself pixel for pixel, the others by their ink within a pixel.
            const bool other = renderer != test::Renderer::poppler;
            const double share = differingShare(seenPage, page, box, other);
            worst = std::max(worst, share);
            worstBefore = std::max(worstBefore, differingShare(seenPage, beforePage, box, other));
            EXPECT_EQ(inks(page, box), inks(seenPage, box));
            EXPECT_LE(share, renderer == test::Renderer::poppler ? 0.05 : 0.08);
            const QRect inside = box.adjusted(3, 3, -3, -3);
            inkedAfter += inks(page, inside) ? 1 : 0;
            inkedBefore += inks(beforePage, inside) ? 1 : 0;
        }
        measured += QStringLiteral(" %1 %2% (input %3%), values inked %4/%6 (input %5/%6);")
                        .arg(QLatin1String(test::rendererName(renderer)))
                        .arg(worst * 100, 0, 'f', 1)
                        .arg(worstBefore * 100, 0, 'f', 1)
                        .arg(inkedAfter)
                        .arg(inkedBefore)
                        .arg(boxes.size());
        if (renderer == test::Renderer::ghostscript) continue;
        std::vector<QRect> kept;
        for (const Place& stamp : stamps) kept.push_back(stampBox(stamp));
        for (const QRect& box : boxes) kept.push_back(box.adjusted(-2, -2, 2, 2));
        for (const QRect& box : alsoRedrawn) kept.push_back(box.adjusted(-2, -2, 2, 2));
        int elsewhere = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (std::none_of(kept.begin(), kept.end(),
                                 [&](const QRect& k) { return k.contains(x, y); }) &&
                    page.pixel(x, y) != beforePage.pixel(x, y))
                    ++elsewhere;
        EXPECT_EQ(elsewhere, 0) << "pixels changed beyond the fields and stamps";
    }
    std::cout << "[ drawn    ] " << name
              << ": the share of its most changed field's pixels each renderer draws otherwise than Poppler "
                 "drew the input, and the fields it inks inside their border:"
              << measured.toStdString() << std::endl;
}

// Each kind of field of a form that asks viewers to draw its fields anew, with no appearance or one that does
// not show its value: the writer gives it the appearance of its value, turns the request off and signs. The
// stamp is drawn; the field draws in Poppler (the program's viewer) as Poppler drew the input, within a few
// pixels (fonts placed a little otherwise), and MuPDF and Ghostscript draw it so too (they drew the input's
// own appearance, or nothing); every other pixel is as before; pdfsig and both readers of the revisions read
// the signatures intact, also where another tool signed the form first. A value no font at hand can draw,
// or rich text, is refused naming the field. The share of differing pixels is printed for each.
TEST(PdfSignatureWriterForms, GivesEachFieldTheAppearanceOfItsValueAsTheViewerDrewIt) {
    if (!test::renderersInstalled()) GTEST_SKIP() << "Poppler, MuPDF and Ghostscript are needed";
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_forms_drawn"));
    const Place top{1, 100, 200};
    struct Case {
        const char* name;
        QByteArray field;
        QByteArray appearance;
        // Another tool signs the form first: 0 not, 1 an approval, 2 certifying it for form filling, 3
        // certifying it with no change allowed.
        int earlier = 0;
        const char* refused = nullptr;
    };
    const QByteArray euro =
        "<FEFF0049006D0070006F0072007400690020003100300030002020AC002020140020201C006F006B201D"
        "0020006C2019003F>";
    const Case cases[] = {
        {"text", "/FT /Tx /V (Mario Rossi) /DA (/Helv 12 Tf 0 g)", {}},
        {"text-euro-quotes-dash", "/FT /Tx /V " + euro + " /DA (/Helv 11 Tf 0 g)", {}},
        {"text-stale-appearance", "/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g)",
         "/Tx BMC q BT /Helv 12 Tf 0 g 2 10.2 Td (Stale) Tj ET Q EMC"},
        {"text-empty-appearance", "/FT /Tx /V (Roma) /DA (/Helv 12 Tf 0 g)", "/Tx BMC EMC"},
        {"text-auto-size", "/FT /Tx /V (Auto size) /DA (/Helv 0 Tf 0 0 1 rg)", {}},
        {"text-centred", "/FT /Tx /V (Centred) /Q 1 /DA (/Helv 12 Tf 0 g)", {}},
        {"text-right", "/FT /Tx /V (Right) /Q 2 /DA (/Helv 12 Tf 0 g)", {}},
        {"text-multiline",
         "/FT /Tx /Ff 4096 /Rect [100 260 300 330] /V (First line\\nthen a second one long enough to wrap at "
         "the field's right edge, and a "
         "word too long for a line: Precipitevolissimevolmentissimamente) "
         "/DA (/Helv 10 Tf 0 g)",
         {}},
        {"text-comb", "/FT /Tx /Ff 16777216 /MaxLen 6 /V (123456) /DA (/Helv 14 Tf 0 g)", {}},
        {"text-border-background",
         "/FT /Tx /V (Framed) /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 1] /BG [1 1 0.6] >> /BS << /W 2 /S /S >>",
         {}},
        {"text-password", "/FT /Tx /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g)", {}},
        {"text-empty-without-appearance", "/FT /Tx /DA (/Helv 12 Tf 0 g)", {}},
        {"combo-box", "/FT /Ch /Ff 131072 /Opt [(Roma) (Milano)] /V (Milano) /DA (/Helv 12 Tf 0 g)",
         "/Tx BMC EMC"},
        {"list-box",
         "/FT /Ch /Rect [100 260 300 330] /Opt [(Uno) (Due) (Tre)] /V (Due) /DA (/Helv 12 Tf 0 g) /MK << /BC "
         "[0 0 "
         "0] >>",
         {}},
        {"check-box-without-appearance",
         "/FT /Btn /Rect [100 300 120 320] /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) /BC [0 0 0] "
         ">>",
         {}},
        {"check-box-with-appearances",
         "/FT /Btn /Rect [100 300 120 320] /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /AP << /N "
         "<< "
         "/Yes 9 0 R /Off 11 0 R >> >>",
         {}},
        {"radio-button-without-appearance",
         "/FT /Btn /Ff 49152 /Rect [100 300 120 320] /V /A /AS /A /DA (/ZaDb 0 Tf 0 g) /MK << /BC [0 0 0] >>",
         {}},
        {"push-button",
         "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /MK << /CA (Invia) /BG [0.8 0.8 0.8] >>",
         {}},
        {"text-after-a-signature", "/FT /Tx /V (Mario Rossi) /DA (/Helv 12 Tf 0 g)", {}, 1},
        {"text-stale-after-a-signature", "/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g)",
         "/Tx BMC q BT /Helv 12 Tf 0 g 2 10.2 Td (Stale) Tj ET Q EMC", 1},
        {"text-certified-for-form-filling", "/FT /Tx /V (Mario Rossi) /DA (/Helv 12 Tf 0 g)", {}, 2},
        {"text-certified-with-no-change",
         "/FT /Tx /V (Mario Rossi) /DA (/Helv 12 Tf 0 g)",
         {},
         3,
         PAdESUpdateCheck::kCertified},
        {"character-no-font-holds",
         "/FT /Tx /V <FEFF03A9> /DA (/Helv 12 Tf 0 g)",
         {},
         0,
         PAdESUpdateCheck::kField},
        {"rich-text",
         "/FT /Tx /V (Bold) /RV (<body><b>Bold</b></body>) /DA (/Helv 12 Tf 0 g)",
         {},
         0,
         PAdESUpdateCheck::kField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = out + QLatin1Char('/') + QLatin1String(c.name);
        std::map<int, QByteArray> objects = formWith(c.field, c.appearance);
        if (QByteArray(c.name) == "check-box-with-appearances") {
            objects[9] = stream(
                "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /ZaDb 10 0 "
                "R >> >>",
                "q BT /ZaDb 18 Tf 0 g 1 0 0 1 2.39 2.80 Tm (4) Tj ET Q");
            objects[11] = stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", {});
        }
        QByteArray input = pdfOf(objects);
        if (c.earlier)
            input = signedByAnotherTool(input, objects, std::array{0, 0, 2, 1}[std::size_t(c.earlier)]);
        test::writeFile(base + QStringLiteral(".pdf"), input);
        const PAdESField field = fieldAt(top, QStringLiteral("Signature1"));
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {field});
        if (c.refused) {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->cause, QLatin1String(c.refused)) << refusal->reason.toStdString();
            // A field the writer cannot draw is refused by the writer itself too, naming the field.
            if (refusal->cause == QLatin1String(PAdESUpdateCheck::kField)) {
                EXPECT_EQ(refusal->subject, QStringLiteral("field"));
                EXPECT_THROW(signedWith(input, field), PdfFieldRefusal);
            }
            continue;
        }
        ASSERT_FALSE(refusal) << refusal->reason.toStdString();
        if (!c.earlier) {
            // The same form signed first by another tool: the appearances this writer gives its fields keep
            // that signature intact.
            const QByteArray first = signedByAnotherTool(input, objects);
            const std::optional<PAdESRefusal> after = PAdESUpdateCheck::refusal(first, {field});
            ASSERT_FALSE(after) << after->reason.toStdString();
            const QByteArray ours = signedWith(first, field);
            test::writeFile(base + QStringLiteral("-after-another-tool.pdf"), ours);
            for (const bool own : {false, true})
                EXPECT_EQ(intactSignatures(ours, own), (std::vector<bool>{true, true}))
                    << (own ? "own reader" : "qpdf") << " after another tool";
            const test::PdfsigReport verdicts =
                test::pdfsig(base + QStringLiteral("-after-another-tool.pdf"));
            EXPECT_EQ(verdicts.valid, (std::vector<bool>{true, true})) << verdicts.output.toStdString();
        }
        const std::vector<bool> earlier = intactSignatures(input, false);
        const QByteArray once = signedWith(input, field);
        const QByteArray twice = signedWith(once, fieldAt({1, 330, 400}, QStringLiteral("Signature2")));
        test::writeFile(base + QStringLiteral("-signed.pdf"), twice);
        EXPECT_TRUE(once.mid(input.size()).contains("/NeedAppearances false"));
        for (const bool own : {false, true}) {
            std::vector<bool> expected = earlier;
            expected.insert(expected.end(), {true, true});
            EXPECT_EQ(intactSignatures(twice, own), expected) << (own ? "own reader" : "qpdf");
        }
        const test::PdfsigReport verdicts = test::pdfsig(base + QStringLiteral("-signed.pdf"));
        EXPECT_EQ(verdicts.valid, std::vector<bool>(earlier.size() + 2, true))
            << verdicts.output.toStdString();

        // The field's box on the page at 72 dpi, a pixel around it.
        static const QRegularExpression rectOf(QStringLiteral("/Rect \\[(\\d+) (\\d+) (\\d+) (\\d+)\\]"));
        const QRegularExpressionMatch r = rectOf.match(QString::fromLatin1(objects.at(8)));
        const QRect box(r.captured(1).toInt() - 1, 842 - r.captured(4).toInt() - 1,
                        r.captured(3).toInt() - r.captured(1).toInt() + 2,
                        r.captured(4).toInt() - r.captured(2).toInt() + 2);
        expectFieldsDrawnAsSeen(input, twice, {box}, {top, {1, 330, 400}}, base, c.name);
    }
}

// Forms filled by the form tools of this machine (tests/fixtures/forms, made by make_tool_forms.py: pypdf,
// pdftk, and a pikepdf script that sets values only; by make_export_forms.py: a word processor's export with
// a text field holding a value and a combo box, and a TeX form of hyperref's fields, neither with appearances
// that show their values), each asking viewers to draw its fields anew, as made and signed first by pdfsig
// in a field of its own (make_pdfsig_forms.py): signed twice, each field drawn as the program's viewer drew
// the input, the stamps drawn, every signature intact for pdfsig and both readers of the revisions.
TEST(PdfSignatureWriterForms, SignsFormsFilledByTheFormToolsDrawingTheirFieldsAsSeen) {
    if (!test::renderersInstalled()) GTEST_SKIP() << "Poppler, MuPDF and Ghostscript are needed";
    const QString out = test::testOutputDir(QStringLiteral("pdf_signature_writer_forms_tools"));
    const Place top{1, 330, 100};
    const Place lower{1, 330, 700};
    for (const char* form :
         {"pypdf-filled", "pikepdf-filled", "pdftk-filled", "libreoffice-form", "hyperref-form"})
        for (const char* signedFirst : {"", "-pdfsig"}) {
            const std::string name = std::string(form) + signedFirst;
            SCOPED_TRACE(name);
            const QByteArray made =
                test::readFile(test::fixturePath(QStringLiteral("forms/%1.pdf").arg(QLatin1String(form))));
            const QByteArray input = test::readFile(
                test::fixturePath(QStringLiteral("forms/%1.pdf").arg(QString::fromStdString(name))));
            ASSERT_FALSE(input.isEmpty());
            const std::vector<bool> earlier(*signedFirst ? 1 : 0, true);
            ASSERT_EQ(intactSignatures(input, false), earlier);
            const QString base = out + QLatin1Char('/') + QString::fromStdString(name);
            const PAdESField first = fieldAt(top, QStringLiteral("Signature1"));
            const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {first});
            ASSERT_FALSE(refusal) << refusal->reason.toStdString();
            const QByteArray once = signedWith(input, first);
            const PAdESField second = fieldAt(lower, QStringLiteral("Signature2"));
            const std::optional<PAdESRefusal> again = PAdESUpdateCheck::refusal(once, {second});
            ASSERT_FALSE(again) << again->reason.toStdString();
            const QByteArray twice = signedWith(once, second);
            test::writeFile(base + QStringLiteral("-signed.pdf"), twice);
            std::vector<bool> all = earlier;
            all.insert(all.end(), {true, true});
            for (const bool own : {false, true})
                EXPECT_EQ(intactSignatures(twice, own), all) << (own ? "own reader" : "qpdf");
            const test::PdfsigReport verdicts = test::pdfsig(base + QStringLiteral("-signed.pdf"));
            EXPECT_EQ(verdicts.valid, all) << verdicts.output.toStdString();
            // The widgets' boxes as the tool made the form (pdfsig's field has none).
            std::vector<QRect> boxes = widgetBoxes(made, 842);
            std::vector<QRect> drawnAnyway;
            if (QByteArray(form) == "pdftk-filled") {
                // pdftk gives the combo box (the third widget) its value in UTF-16 while its options are in
                // PDFDocEncoding: Poppler finds no option selected and draws it empty, the other renderers
                // draw the input's empty appearance. The signed copy draws the value, the same text, in all
                // three.
                const QRect combo = boxes.at(2);
                boxes.erase(boxes.begin() + 2);
                drawnAnyway.push_back(combo);
                for (const test::Renderer renderer : test::kThreeRenderers) {
                    const test::Drawing drawn = test::draw(renderer, twice, 72);
                    ASSERT_TRUE(drawn.opened);
                    EXPECT_TRUE(inks(drawn.pages[0], combo)) << test::rendererName(renderer);
                }
            }
            expectFieldsDrawnAsSeen(input, twice, boxes, {top, lower}, base, name.c_str(), drawnAnyway);
        }
}

// `pdf` with an update of `written` (by number) and the form (object 7, `form` its earlier text) no longer
// asking viewers to draw its fields anew, in a classic section linking to the one the last startxref names.
QByteArray withUpdate(const QByteArray& pdf, std::map<int, QByteArray> written, const QByteArray& form) {
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QByteArray previous = startxref.match(QString::fromLatin1(pdf)).captured(1).toLatin1();
    written[7] = QByteArray(form).replace("/NeedAppearances true", "/NeedAppearances false");
    QByteArray out = pdf;
    QByteArray table = "xref\n";
    for (const auto& [number, text] : written) {
        table += QByteArray::number(number) + " 1\n" +
                 QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(number) + " 0 obj\n" + text + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    return out + table + "trailer\n<< /Size 40 /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
}

// After another tool's signature on a form that asks viewers to draw its fields anew, a later revision that
// turns that off may give a widget that drew otherwise an appearance showing its value and painting what a
// viewer drawing the field anew paints (its background and border, its text in its colour, a list box's
// highlight behind its selected row, a check box's own mark), as the form tools and this writer draw it, its
// text read in its font's own codes: an appearance showing another text or more (a shape, a word, an image),
// in another colour or font (one whose codes of the value's letters draw others), a highlight on a row not
// selected, another mark or none, one for the widget pressed, or one replacing a check box's own appearance
// of its state, reads as a change of the signed document in both readers of the revisions.
TEST(PdfSignatureWriterForms, LaterAppearancesKeepAnEarlierSignatureOnlyWhereTheyShowTheValueAnew) {
    struct Case {
        const char* name;
        QByteArray field;  // the field's entries before
        QByteArray drawn;  // what the appearance the later revision gives it (object 30) draws
        bool intact;
        QByteArray appearanceNow = "<< /N 30 0 R >>";  // the appearance dictionary it gives
    };
    const QByteArray text = "/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g)";
    const QByteArray framed = text + " /MK << /BG [1 1 0.6] /BC [0 0 1] >> /BS << /W 2 >>";
    const QByteArray shows = "/Tx BMC BT /Helv 12 Tf 2 10 Td (Hello) Tj ET EMC";
    const QByteArray list = "/FT /Ch /Opt [(Uno) (Due) (Tre)] /V (Due) /DA (/Helv 12 Tf 0 g)";
    const QByteArray rows = " BT /Helv 12 Tf 0 g 2 16.8 Td (Uno) Tj 0 -13.2 Td (Due) Tj ET";
    const QByteArray check = "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >>";
    const Case cases[] = {
        {"drawn-with-its-value", text, shows, true},
        {"drawn-on-its-background-in-its-border", framed,
         "1 1 0.6 rg 0 0 200 30 re f 2 w 0 0 1 RG 1 1 198 28 re s /Tx BMC q 2 2 196 26 re W n BT /Helv 12 Tf "
         "0 g 4 10 Td (Hello) Tj ET Q EMC",
         true},
        {"drawn-as-pdftk-draws-it", text,
         "q Q /Tx BMC q 0 0 200 30 re W n q BT 1 0 0 1 2 7.05 Tm /Helv 11 Tf 0 g (Hello)Tj 0 g ET Q Q EMC",
         true},
        {"drawn-on-white-as-a-word-processor-draws-it", text,
         "1 1 1 rg\n0 -0.05 200 30 re f*\n/Tx BMC BT /Helv 12 Tf 0 0 0 rg 2 10 Td (Hello) Tj ET EMC", true},
        {"drawn-with-another-text", text, QByteArray(shows).replace("(Hello)", "(Other)"), false},
        {"drawn-with-a-rectangle-too", text, "0 g 150 5 40 20 re f " + shows, false},
        {"drawn-with-an-extra-word", text, "BT /Helv 12 Tf 2 10 Td (Hello) Tj 60 0 Td (PAID) Tj ET", false},
        {"drawn-with-an-image-too", text, shows + " q 40 0 0 20 150 5 cm /Im0 Do Q", false},
        {"drawn-in-states-nested-past-the-limit", text, QByteArray("q ").repeated(29) + shows, false},
        {"drawn-in-another-colour", text, "BT /Helv 12 Tf 1 0 0 rg 2 10 Td (Hello) Tj ET", false},
        {"drawn-in-symbols", text, "BT /ZaDb 12 Tf 0 g 2 10 Td (Hello) Tj ET", false},
        {"drawn-in-a-font-whose-codes-draw-other-letters", text,
         "BT /Remapped 12 Tf 0 g 2 10 Td (Hello) Tj ET", false},
        {"euro-drawn-in-that-font-s-own-code", "/FT /Tx /V <FEFF20AC> /DA (/Helv 12 Tf 0 g)",
         "BT /Remapped 12 Tf 0 g 2 10 Td (\\200) Tj ET", true},
        {"background-drawn-over-its-text", framed, shows + " 1 1 0.6 rg 0 0 200 30 re f", false},
        {"drawn-with-a-pressed-look-too", text, shows, false, "<< /N 30 0 R /D 31 0 R >>"},
        {"list-box-highlight-behind-its-selected-row", list,
         "q 0.6 0.75 0.85 rg 0 1.2 200 13.2 re f Q" + rows, true},
        {"list-box-highlight-behind-another-row", list, "q 0.6 0.75 0.85 rg 0 14.4 200 13.2 re f Q" + rows,
         false},
        {"check-box-its-own-mark", check, "q BT /ZaDb 18 Tf 0 g 1 0 0 1 2 3 Tm (4) Tj ET Q", true,
         "<< /N << /Yes 30 0 R >> >>"},
        {"check-box-another-mark", check, "q BT /ZaDb 18 Tf 0 g 1 0 0 1 2 3 Tm (8) Tj ET Q", false,
         "<< /N << /Yes 30 0 R >> >>"},
        {"check-box-no-mark", check, "", false, "<< /N << /Yes 30 0 R >> >>"},
        {"check-box-state-replaced", check + " /AP << /N << /Yes 9 0 R /Off 9 0 R >> >>", "", false,
         "<< /N << /Yes 30 0 R /Off 9 0 R >> >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, QByteArray> objects = redrawnForm();
        objects[8] = "<< /Type /Annot /Subtype /Widget /T (name) /F 4 /P 3 0 R /Rect [100 500 300 530] " +
                     c.field + " >>";
        const QByteArray signedPdf = signedByAnotherTool(pdfOf(objects), objects);
        ASSERT_EQ(intactSignatures(signedPdf, false), std::vector<bool>{true});
        static const QRegularExpression ownStates(QStringLiteral(" /AP << /N << [^>]* >> >>"));
        const QByteArray fieldNow = QString::fromLatin1(c.field).remove(ownStates).toLatin1();
        const QByteArray resources =
            "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 4 0 R /ZaDb 10 0 "
            "R "
            "/Remapped 11 0 R >> >>";
        const QByteArray later = withUpdate(
            signedPdf,
            {{8, "<< /Type /Annot /Subtype /Widget /T (name) /F 4 /P 3 0 R /Rect [100 500 300 530] " +
                     fieldNow + " /AP " + c.appearanceNow + " >>"},
             {10, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
             // Helvetica whose codes of "H" and "e" draw "X" and "a".
             {11,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
              "/WinAnsiEncoding "
              "/Differences [72 /X 101 /a] >> >>"},
             {30, stream(resources, c.drawn)},
             {31, stream(resources, shows)}},
            QByteArray(objects.at(7)).replace("/Fields [8 0 R]", "/Fields [8 0 R 20 0 R] /SigFlags 3"));
        for (const bool own : {false, true})
            EXPECT_EQ(intactSignatures(later, own), std::vector<bool>{c.intact})
                << (own ? "own reader" : "qpdf");
    }
}

// The numbers a file uses: written in a header ("n g obj", listed or not) or referred to ("n g R"), also
// inside an object stream, compressed or not; a number that is part of another token (a real, a name), or
// above what readers take, is none.
TEST(PdfUsedNumbers, FindsEveryNumberWrittenOrReferredToInsideObjectStreamsToo) {
    const auto deflated = [](const QByteArray& data) {
        uLongf length = compressBound(uLong(data.size()));
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        compress(reinterpret_cast<Bytef*>(out.data()), &length,
                 reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
        out.truncate(qsizetype(length));
        return out;
    };
    const QByteArray members = "40 0 41 12 << /A 50 0 R >> [7 0 R]";
    const struct {
        const char* name;
        QByteArray pdf;
        long long highest;
    } cases[] = {
        {"a reference", "1 0 obj\n<< /Kids [12 0 R] >>\nendobj\n", 12},
        {"an unlisted header", "1 0 obj\n<<>>\nendobj\n30 0 obj\n<<>>\nendobj\nxref\n0 2\n", 30},
        {"other tokens", "1 0 obj\n<< /N 1.5 0 R /#33 9 0 R /A [99 0 Rx] >>\nendobj\n", 9},
        {"beyond readers", "1 0 obj\n[9999999 0 R 2 70000 R]\nendobj\n", 1},
        {"an object stream",
         "3 0 obj\n<< /Type /ObjStm /N 2 /First 10 /Length 34 >>\nstream\n" + members +
             "\nendstream\nendobj\n",
         50},
        {"a compressed object stream",
         "3 0 obj\n<< /Type /ObjStm /N 2 /First 10 /Filter /FlateDecode /Length " +
             QByteArray::number(deflated(members).size()) + " >>\nstream\n" + deflated(members) +
             "\nendstream\nendobj\n",
         50},
        {"a header of one",
         "3 0 obj\n<< /Type /ObjStm /N 1 /First 6 /Length 9 >>\nstream\n45 0 [1]\nendstream\nendobj\n", 45},
    };
    for (const auto& c : cases) EXPECT_EQ(pdfHighestUsedNumber(c.pdf), c.highest) << c.name;
}

}  // namespace writer_forms
