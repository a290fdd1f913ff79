// The readings module's catalogue of where readers part ways (kReaderVariations), measured: for each point, a
// file of make_reader_variations.py that shows it is drawn by Poppler, MuPDF and Ghostscript, and each
// drawing is matched with the plain files that draw what each way of reading it draws. The test fails when a
// renderer takes another way than the catalogue says (or neither), so that the catalogue never states what
// the renderers no longer do.
#include <gtest/gtest.h>

#include "signatures/pdf/pdf_readings.h"
#include "signing/analysis/analysis_test_support.h"
#include "support/pdf_renderers.h"

using namespace velmora;
using namespace velmora::pdf_revisions;
using namespace velmora::test;

namespace {

// The file that shows a point, and what each of its two ways draws: a plain file's name, or null where that
// way opens nothing.
struct PointFiles {
    ReaderVariationPoint point;
    const char* file;
    std::array<const char*, 2> drawn;
};

constexpr const char* k100 = "amount-100.pdf";
constexpr const char* k900 = "amount-900.pdf";
constexpr const char* kBoth = "amounts-both.pdf";
constexpr const char* kNone = "amount-none.pdf";

using P = ReaderVariationPoint;
const std::vector<PointFiles> kPointFiles = {
    {P::generationLookup, "point-generation-row.pdf", {k900, k100}},
    {P::generationHeader, "point-generation-header.pdf", {k900, kNone}},
    {P::numberTwiceInTable, "point-number-twice-in-table.pdf", {k100, k900}},
    {P::numberTwiceInIndex, "point-number-twice-in-index.pdf", {k100, k900}},
    {P::numberTwiceInObjectStream, "point-number-twice-in-object-stream.pdf", {k100, k900}},
    {P::keyTwice, "point-key-twice.pdf", {k900, k100}},
    {P::lengthShort, "point-length-short.pdf", {k100, kBoth}},
    {P::endstreamInside, "point-endstream-inside.pdf", {kBoth, k100}},
    {P::linearizedFirstPage, "point-linearized-first-page.pdf", {k100, k900}},
    {P::linearizedFirstSection, "point-linearized-first-section.pdf", {k100, k900}},
    {P::bytesBeforeHeader, "point-bytes-before-header.pdf", {k100, nullptr}},
    {P::hybridTable, "point-hybrid-table-and-stream.pdf", {k100, k900}},
    {P::objectStreamStrict, "point-object-stream-without-type.pdf", {k100, nullptr}},
};

QByteArray variationFile(const char* name) {
    return fixture(QStringLiteral("signed-pdf/reader-variations/") + QLatin1String(name));
}

// Which way `drawing` is: the index of the way whose file `renderer` draws alike (an unopened file for a way
// that opens nothing); -1 for neither.
int wayOf(Renderer renderer, const Drawing& drawing, const std::array<const char*, 2>& drawn) {
    for (int way = 0; way < 2; ++way) {
        if (!drawn[std::size_t(way)]) {
            if (!drawing.opened) return way;
            continue;
        }
        const Drawing reference = draw(renderer, variationFile(drawn[std::size_t(way)]));
        if (reference.opened && drawing.opened && drawnOtherwise(renderer, reference, drawing).isEmpty())
            return way;
    }
    return -1;
}

TEST(ReaderCatalogueTest, EachRendererTakesTheWayTheCatalogueSays) {
    ASSERT_TRUE(renderersInstalled()) << "pdftoppm, mutool and gs are needed: run scripts/setup";
    ASSERT_EQ(kPointFiles.size(), kReaderVariations.size()) << "a point without a file, or a file too many";
    for (const ReaderVariation& variation : kReaderVariations) {
        SCOPED_TRACE(variation.what);
        const auto files = std::find_if(kPointFiles.begin(), kPointFiles.end(),
                                        [&](const PointFiles& f) { return f.point == variation.point; });
        ASSERT_NE(files, kPointFiles.end());
        const QByteArray shown = variationFile(files->file);
        ASSERT_FALSE(shown.isEmpty()) << files->file;
        for (std::size_t r = 0; r < kThreeRenderers.size(); ++r) {
            const int way = wayOf(kThreeRenderers[r], draw(kThreeRenderers[r], shown), files->drawn);
            const int expected = variation.taken[r];
            EXPECT_EQ(way, expected) << rendererName(kThreeRenderers[r]) << " on " << files->file << ": the "
                                     << "catalogue says " << variation.ways[std::size_t(expected)]
                                     << ", it takes "
                                     << (way < 0 ? "neither way" : variation.ways[std::size_t(way)]);
        }
    }
}

}  // namespace
