// Files viewers may read more than one way, over the files of make_reading_cases.py: each is a one-page
// invoice whose structure one reading draws as "100 EUR" and another otherwise (another amount, or the
// amount's covering annotation lost): a misplaced row beside a later definition, an object held twice in one
// object stream, an object stream written again or freed, object streams a strict viewer rejects, a row
// naming another object's header, syntax our reader refuses; and, from make_reader_variations.py, files where
// readers part ways below the structure (a linearized file's first page and first-page section, a row's
// generation, a key written twice, a stream's /Length against its endstream keyword; and their regular twins
// that every reader reads one way). Three renderers
// (Poppler, MuPDF and Ghostscript) judge what each file shows.
//  - The writer refuses each file at its check, or signs it so that every page draws as the input did in all
//    renderers, every earlier signature reads as it did (both readers of the revisions), and its own
//    signature reads intact and is found by pdfsig. A file that reads one way it must sign; one the
//    renderers draw differently before signing it must refuse.
//  - A signed file's signature reads changed, in both readers and both interfaces, where its later revisions
//    make a reading that differs on what the signed revision reaches; where any renderer draws otherwise
//    than the signed revision (the file cut where the signature ends) it never reads intact.
#include <gtest/gtest.h>

#include "signing/readings/readings_test_support.h"
#include "support/pdf_renderers.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// What the analysis must read of the file's one signature, Sig1: none for an unsigned file.
enum class Reads { unsigned_, changed, intact };

// What the writer must do with the file beyond signing it as drawn or refusing it.
enum class Writer { refusesOrSigns, signs, refuses };

struct ReadingCase {
    const char* file;
    Reads reads;
    // The file reads one way: the writer must sign it, not refuse it. The renderers draw it differently
    // before signing: the writer must refuse it.
    Writer writer = Writer::refusesOrSigns;
    const char* folder = "reading-cases";
};

constexpr const char* kVariations = "reader-variations";

const std::vector<ReadingCase>& readingCases() {
    static const std::vector<ReadingCase> cases = {
        // A row three bytes off for an object nothing refers to: viewers follow the chain all the same.
        // Beside a later unlisted definition of the page (drawing "900 EUR"); after a signature, beside a
        // later revision that lists the content drawing "900 EUR" and an unlisted copy of the old one. Alone,
        // the file reads one way.
        {"misplaced-row-then-page-defined-again.pdf", Reads::unsigned_},
        {"misplaced-row-alone.pdf", Reads::unsigned_, Writer::signs},
        {"signed-misplaced-row-content-changed.pdf", Reads::changed},
        {"signed-misplaced-row-alone.pdf", Reads::intact, Writer::signs},
        // The page held twice in one object stream, its row naming the copy that draws "100 EUR": in one
        // revision, in an incremental update, after a signature (co-signing); the named copy drawing
        // "900 EUR" after a signature; the catalog held twice, the other copy naming a page tree without the
        // form.
        {"packed-page-twice.pdf", Reads::unsigned_},
        {"packed-page-twice-in-update.pdf", Reads::unsigned_},
        {"signed-packed-page-twice.pdf", Reads::changed},
        {"signed-packed-page-twice-named-slot-changed.pdf", Reads::changed},
        {"packed-catalog-twice.pdf", Reads::unsigned_},
        // The covering annotation listed again in object stream 30, which a later revision writes again
        // holding another object only, or frees.
        {"container-written-again.pdf", Reads::unsigned_},
        {"container-freed.pdf", Reads::unsigned_},
        {"signed-container-written-again.pdf", Reads::changed},
        {"signed-container-freed.pdf", Reads::changed},
        // Object streams a strict viewer rejects (header offsets descending, or equal; no /Type /ObjStm)
        // holding the page, the page's /Annots array, or (after a signature) the covering annotation.
        {"packed-page-offsets-descending.pdf", Reads::unsigned_},
        {"packed-page-offsets-equal.pdf", Reads::unsigned_},
        {"packed-page-without-type.pdf", Reads::unsigned_},
        {"packed-annots-array-without-type.pdf", Reads::unsigned_},
        {"signed-packed-offsets-descending.pdf", Reads::changed},
        {"signed-packed-offsets-equal.pdf", Reads::changed},
        {"signed-packed-without-type.pdf", Reads::changed},
        // A later classic table whose row for the covering annotation names its appearance's header.
        {"row-names-another-header.pdf", Reads::unsigned_},
        {"signed-row-names-another-header.pdf", Reads::changed},
        // Syntax our reader refuses, which viewers read each their own way (qpdf reads it one way): the
        // covering
        // annotation with a stray "]", written so or written again so after a signature; a stray "]" in a
        // later cross-reference stream's dictionary; and, where no viewer follows the chain, in the
        // dictionary
        // of an object stream that holds the page drawing "900 EUR".
        {"annotation-stray-bracket.pdf", Reads::unsigned_},
        {"signed-annotation-stray-bracket.pdf", Reads::changed},
        {"signed-cross-reference-stream-stray-bracket.pdf", Reads::changed},
        {"signed-chain-broken-object-stream-stray-bracket.pdf", Reads::changed},
        // Where readers part ways below the structure (make_reader_variations.py). A linearized file: as
        // qpdf writes it, and with /O naming another page than the page tree's first (drawing "900 EUR");
        // signed, its /L reached once blanks are appended (its first-page section drawing "900 EUR"), with
        // those blanks, and a linearized file signed as usual.
        {"linearized-regular.pdf", Reads::unsigned_, Writer::signs, kVariations},
        {"linearized-first-page-elsewhere.pdf", Reads::unsigned_, Writer::refuses, kVariations},
        {"signed-linearized-length-after-blanks.pdf", Reads::changed, Writer::refusesOrSigns, kVariations},
        {"signed-linearized-blanks-appended.pdf", Reads::changed, Writer::refusesOrSigns, kVariations},
        {"signed-linearized-regular.pdf", Reads::intact, Writer::signs, kVariations},
        // A later row of the content under generation 1, at an object written "4 0 obj" (every renderer
        // takes it by number) or "4 1 obj" (one drops it), the page naming "4 0 R".
        {"generation-row-other-than-header.pdf", Reads::unsigned_, Writer::refusesOrSigns, kVariations},
        {"generation-row-and-header-other-than-reference.pdf", Reads::unsigned_, Writer::refuses,
         kVariations},
        {"signed-generation-row-other-than-header.pdf", Reads::changed, Writer::refusesOrSigns, kVariations},
        // Keys written twice (the page's /Contents or /MediaBox, the trailer's /Root) and streams whose
        // /Length and endstream keyword disagree (the keyword inside the data, or after it: every renderer
        // reads the latter up to the keyword).
        {"page-contents-twice.pdf", Reads::unsigned_, Writer::refuses, kVariations},
        {"page-mediabox-twice.pdf", Reads::unsigned_, Writer::refuses, kVariations},
        {"trailer-root-twice.pdf", Reads::unsigned_, Writer::refuses, kVariations},
        {"content-endstream-inside.pdf", Reads::unsigned_, Writer::refuses, kVariations},
        {"content-length-short.pdf", Reads::unsigned_, Writer::refusesOrSigns, kVariations},
        {"signed-page-contents-twice.pdf", Reads::changed, Writer::refusesOrSigns, kVariations},
        {"signed-content-endstream-inside.pdf", Reads::changed, Writer::refusesOrSigns, kVariations},
        // A key written twice whose values read alike (one number spelled two ways), and a /Length short of
        // its endstream keyword in a file read more than one way: every reader reads them one way, unsigned
        // and written again after a signature.
        {"page-key-twice-alike.pdf", Reads::unsigned_, Writer::signs, kVariations},
        {"signed-page-key-twice-alike.pdf", Reads::intact, Writer::signs, kVariations},
        {"content-length-short-beside-hybrid-update.pdf", Reads::unsigned_, Writer::signs, kVariations},
        {"signed-content-length-short-written-again.pdf", Reads::intact, Writer::signs, kVariations},
    };
    return cases;
}

class ReadingCasesTest : public BothReadersTest {
protected:
    // The case's analysis (a signed file) and writer, each failure of it reported.
    void judge(const ReadingCase& c) {
        const QString name = QString::fromLatin1(c.file);
        const QString out = testOutputDir(QStringLiteral("reading_cases"));
        const QByteArray input =
            fixture(QStringLiteral("signed-pdf/%1/").arg(QLatin1String(c.folder)) + name);
        ASSERT_FALSE(input.isEmpty());
        std::array<Drawing, kThreeRenderers.size()> drawn;
        for (std::size_t r = 0; r < kThreeRenderers.size(); ++r) drawn[r] = draw(kThreeRenderers[r], input);

        if (c.reads != Reads::unsigned_) {
            // What any renderer draws otherwise than the signed revision.
            const qint64 signedLength = firstSignedLength(input);
            ASSERT_GT(signedLength, 0);
            QStringList otherwise;
            for (std::size_t r = 0; r < kThreeRenderers.size(); ++r) {
                const QString how = drawnOtherwise(
                    kThreeRenderers[r], draw(kThreeRenderers[r], input.left(signedLength)), drawn[r]);
                if (!how.isEmpty()) otherwise << how;
            }
            const bool intact = c.reads == Reads::intact;
            EXPECT_TRUE(!intact || otherwise.isEmpty())
                << "the table says intact, yet " << otherwise.join(", ").toStdString();
            const QStringList readIntactBy = readIntact(name, input);
            if (intact) {
                EXPECT_EQ(readIntactBy.size(), 4)
                    << "read intact only by " << readIntactBy.join(", ").toStdString();
            } else {
                EXPECT_TRUE(readIntactBy.isEmpty())
                    << "read intact by " << readIntactBy.join(", ").toStdString()
                    << (otherwise.isEmpty() ? "" : " while ") << otherwise.join(", ").toStdString();
            }
        }

        const WriterOutcome writer = signDrawingNothing(input, signer);
        if (writer.refusal) {
            EXPECT_NE(c.writer, Writer::signs) << "refused: " << writer.refusal->cause.toStdString() << " "
                                               << writer.refusal->reason.toStdString();
            return;
        }
        EXPECT_NE(c.writer, Writer::refuses) << "signed, though the renderers draw it differently";
        ASSERT_TRUE(writer.failure.isEmpty())
            << "the check let it through, the writer refused: " << writer.failure.toStdString();
        const QString path = out + QLatin1Char('/') + name.chopped(4) + QStringLiteral("-signed.pdf");
        writeFile(path, writer.output);
        for (std::size_t r = 0; r < kThreeRenderers.size(); ++r) {
            const QString how =
                drawnOtherwise(kThreeRenderers[r], drawn[r], draw(kThreeRenderers[r], writer.output));
            EXPECT_TRUE(how.isEmpty()) << "signed, " << how.toStdString();
        }
        const std::vector<bool> earlier = intactSignatures(input, true);
        for (const bool own : {true, false}) {
            SCOPED_TRACE(own ? "own reader" : "qpdf");
            std::vector<bool> now = intactSignatures(writer.output, own);
            ASSERT_EQ(now.size(), earlier.size() + 1) << "signatures found in the signed file";
            EXPECT_TRUE(now.back()) << "the new signature";
            now.pop_back();
            EXPECT_EQ(now, intactSignatures(input, own));
        }
        const PdfsigReport pdfsigSays = pdfsig(path);
        ASSERT_EQ(pdfsigSays.valid.size(), earlier.size() + 1) << pdfsigSays.output.toStdString();
        EXPECT_TRUE(pdfsigSays.valid.back()) << pdfsigSays.output.toStdString();
    }

    TestSigner signer;
};

TEST_F(ReadingCasesTest, RefusedOrSignedAsDrawnAndReadChangedWhereAReadingDrawsOtherwise) {
    ASSERT_TRUE(renderersInstalled()) << "pdftoppm, mutool and gs are needed: run scripts/setup";
    for (const ReadingCase& c : readingCases()) {
        SCOPED_TRACE(c.file);
        judge(c);
    }
}

}  // namespace
