// The process field model: the conversions between the working, page and painted rectangles for the
// four page rotations, the first layout of a case field, placed fields moved and resized, keys.
#include <gtest/gtest.h>

#include "core/storage/file_extension.h"
#include "model/signer/process/signer_bean.h"
#include "process/documents/pdf_page_bean.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "support/service_reset.h"

namespace velmora::process {
namespace {

// The members have neutral names because the two helpers read them differently: left, top, right,
// bottom for a page rectangle, but x, y, width, height for a painted one.
struct Rect {
    double a, b, c, d;
};

void expectPageRect(const PdfFieldPosition& p, Rect r) {
    EXPECT_NEAR(p.left, r.a, 1e-9);
    EXPECT_NEAR(p.top, r.b, 1e-9);
    EXPECT_NEAR(p.right, r.c, 1e-9);
    EXPECT_NEAR(p.bottom, r.d, 1e-9);
}

void expectPainted(const PdfFieldPosition& p, Rect r) {
    EXPECT_NEAR(p.paintX, r.a, 1e-9);
    EXPECT_NEAR(p.paintY, r.b, 1e-9);
    EXPECT_NEAR(p.paintW, r.c, 1e-9);
    EXPECT_NEAR(p.paintH, r.d, 1e-9);
}

class FieldModelTest : public test::ServicesTest {};

// The view rectangle 150, 300, 225 x 50 on an A4 page shown upright (0, 180) or on its side (90, 270).
TEST_F(FieldModelTest, RotationTablesTurnViewRectanglesIntoPageRectanglesAndBack) {
    struct Case {
        PageRotation rotation;
        double zoom;
        Rect page;
    };
    // At 90 degrees the view's y becomes the page's left, and the page's top is measured back from
    // the shown width: 842 - (150 + 225) = 467, with the bottom at 842 - 150 = 692. At 180 both
    // axes are mirrored: 595 - 375 = 220 and 842 - 350 = 492. At 270 the view's x becomes the top
    // and the left is 595 - 350 = 245. The zoom is divided out before the turn, so 90 degrees at
    // zoom 2 gives 842 - 187.5 = 654.5.
    for (const Case& c : {
             Case{PageRotation::none, 1, {150, 300, 375, 350}},
             Case{PageRotation::none, 2, {75, 150, 187.5, 175}},
             Case{PageRotation::rotate90, 1, {300, 467, 350, 692}},
             Case{PageRotation::rotate90, 2, {150, 654.5, 175, 767}},
             Case{PageRotation::rotate180, 1, {220, 492, 445, 542}},
             Case{PageRotation::rotate180, 2, {407.5, 667, 520, 692}},
             Case{PageRotation::rotate270, 1, {245, 150, 295, 375}},
             Case{PageRotation::rotate270, 2, {420, 75, 445, 187.5}},
         }) {
        SCOPED_TRACE(int(c.rotation) * 10 + c.zoom);
        const bool sideways = c.rotation == PageRotation::rotate90 || c.rotation == PageRotation::rotate270;
        // The page size as shown, so the sides swap for a page on its side. The calls below take
        // the height before the width.
        const double PW = sideways ? 842 : 595, PH = sideways ? 595 : 842;
        PdfFieldAppearance a = PdfFieldAppearance::adding(1, -400, -400);
        a.moveAdded(c.rotation, PH, PW, c.zoom, 150, 300, 225, 50);
        expectPageRect(a.position, c.page);
        EXPECT_EQ(a.position.action, PositionAction::moved);
        // Laid out again at the same zoom it is painted where it was moved; at twice the zoom, twice as far.
        a.renderingPage(c.rotation, FieldState::added, PH, PW, c.zoom);
        expectPainted(a.position, {150, 300, 225, 50});
        a.renderingPage(c.rotation, FieldState::added, PH, PW, 2 * c.zoom);
        expectPainted(a.position, {300, 600, 450, 100});
        // Layout only derives the painted rectangle from the page one; if it wrote back, every
        // zoom change would shift the field.
        expectPageRect(a.position, c.page);
    }
}

TEST_F(FieldModelTest, FirstLayoutOfACaseFieldTakesItsOriginFromTheBrand) {
    for (const bool natural : {false, true}) {
        SCOPED_TRACE(natural);
        // The flag is given as the text "true" or "false", not as a JSON boolean.
        SignerBean::instance().brandConf =
            BrandConf::fromJson(OrderedJson{{"naturalCoords", natural ? "true" : "false"}});
        PdfFieldAppearance a = PdfFieldAppearance::todo(1, 100, 700, 200, 50);
        // A zoom other than 1 is needed here: scaling would paint x at 150, while the first layout
        // is expected to leave it at 100.
        a.renderingPage(PageRotation::none, FieldState::todo, 842, 595, 1.5);
        // Without natural coordinates y counts from the page's bottom, so the top is 842 - 700 -
        // 50 = 92 and the bottom 142.
        expectPageRect(a.position, natural ? Rect{100, 700, 300, 750} : Rect{100, 92, 300, 142});
        // This first time the painted rectangle is the case's (flipped); later layouts paint at the zoom.
        expectPainted(a.position, {100, natural ? 700.0 : 92.0, 200, 50});
        a.renderingPage(PageRotation::none, FieldState::todo, 842, 595, 2);
        expectPainted(a.position, {200, natural ? 1400.0 : 184.0, 400, 100});
        // The flip must happen once only: a second one would turn 92 back into 842 - 92 - 50 =
        // 700.
        expectPageRect(a.position, natural ? Rect{100, 700, 300, 750} : Rect{100, 92, 300, 142});
    }
    // A case field on a page shown on its side: the case's rectangle is on the page as shown.
    PdfFieldAppearance side = PdfFieldAppearance::todo(2, 150, 300, 225, 50);
    // The brand still has natural coordinates from the loop's last pass, so y 300 is used
    // unflipped and the result equals the 90 degree row of the rotation table.
    side.renderingPage(PageRotation::rotate90, FieldState::todo, 595, 842, 1);
    expectPageRect(side.position, {300, 467, 350, 692});
}

TEST_F(FieldModelTest, PlacedFieldMovedAndResizedKeepsThePageRectangleThatWillBeSigned) {
    PdfFieldAppearance a = PdfFieldAppearance::adding(1, -400, -400);
    a.moveAdded(PageRotation::none, 842, 595, 1.5, 150, 300, 225, 50);
    // Everything is divided by the zoom: 150 / 1.5 = 100, 300 / 1.5 = 200, and the width 225 / 1.5
    // = 150 puts the right side at 250.
    expectPageRect(a.position, {100, 200, 250, 200 + 50 / 1.5});
    a.renderingPage(PageRotation::none, FieldState::added, 842, 595, 1);
    expectPainted(a.position, {100, 200, 150, 50 / 1.5});
    // The resize is given neither rotation nor page size, so it relies on an earlier moveAdded()
    // for them.
    a.resizeAdded(100, 200, 300, 60, 1);
    expectPageRect(a.position, {100, 200, 400, 260});

    // On a page on its side the resize keeps the rotation of the last move.
    PdfFieldAppearance side = PdfFieldAppearance::adding(1, -400, -400);
    side.moveAdded(PageRotation::rotate90, 595, 842, 2, 150, 300, 225, 50);
    side.resizeAdded(150, 300, 450, 100, 2);
    // At zoom 2 the view rectangle is 75, 150, 225 x 50 in points. Turned, the left is 150 and the
    // right 200, the top 842 - 75 - 225 = 542 and the bottom 842 - 75 = 767.
    expectPageRect(side.position, {150, 542, 200, 767});
    side.renderingPage(PageRotation::rotate90, FieldState::added, 595, 842, 1);
    expectPainted(side.position, {75, 150, 225, 50});
}

TEST_F(FieldModelTest, FoundSignatureIsPaintedWhereTheAnalysisFoundItOnThePageAsShown) {
    auto field = FieldBean::signed_("K", 1, "1-a.pdf-1", "Signature1", SignType::pades);
    field->setFieldAppearance(PdfFieldAppearance::signed_(1, 100, 200, 300, 250));
    field->fieldAppearance().renderingPage(PageRotation::rotate90, FieldState::completed, 595, 842, 2);
    // Scaled but not turned, although the page is at 90 degrees; the layout just records the
    // rotation.
    expectPainted(field->fieldAppearance().position, {200, 400, 400, 100});
    EXPECT_EQ(field->fieldAppearance().rotation, PageRotation::rotate90);
}

TEST_F(FieldModelTest, KeysFactoriesAndPlacingPoint) {
    EXPECT_EQ(PdfPageBean::buildKey(2, "a-b.pdf", 3), buildPageKey(2, "a-b.pdf", 3));
    // The document name has a dash of its own, so only what follows the last dash may be replaced.
    EXPECT_EQ(PdfPageBean::changeKey("2-a-b.pdf-3", 5), "2-a-b.pdf-5");
    const PdfPageBean bean = PdfPageBean::real(1, "contract.pdf", 4);
    EXPECT_EQ(bean.key(), "1-contract.pdf-4");
    EXPECT_EQ(bean.pageNumber(), 4);
    EXPECT_FALSE(bean.rotation());

    auto placed = FieldBean::adding("DOC", 1, "1-contract.pdf-1");
    // A field key is the document key, the page key and a third part, joined by bars.
    EXPECT_TRUE(placed->key.startsWith("DOC|1-contract.pdf-1|"));
    const QString firstKey = placed->key;
    placed->changePage(3);
    EXPECT_EQ(placed->pageKey, "1-contract.pdf-3");
    EXPECT_TRUE(placed->key.startsWith("DOC|1-contract.pdf-3|"));
    // Changing page renews the third part as well, so a key kept from before the change no longer
    // finds the field.
    EXPECT_NE(placed->key.section('|', 2), firstKey.section('|', 2));
    EXPECT_EQ(placed->getDocKey(), "DOC");
    EXPECT_EQ(placed->state, FieldState::adding);
    EXPECT_EQ(placed->mandatory, FieldMandatory::mandatory);

    auto found = FieldBean::signed_("DOC", 2, "1-contract.pdf-2", "Signature1", SignType::pades);
    // For a signature already in the document the third part is its name, so the same key can be
    // built again from known values.
    EXPECT_EQ(found->key, FieldBean::buildKey("DOC", "1-contract.pdf-2", "Signature1"));
    EXPECT_TRUE(found->key.endsWith("|Signature1"));
    EXPECT_EQ(found->id, "Signature1");
    EXPECT_EQ(found->state, FieldState::completed);

    auto envelope = FieldBean::signed_("DOC", 3, "1-contract.pdf-1", "S", SignType::p7m);
    EXPECT_EQ(envelope->fieldSettings.cadesType, CadesTypeList::matrioska);
    EXPECT_FALSE(envelope->fieldSettings.tsp || envelope->fieldSettings.ltv);

    // A field has no appearance until setFieldAppearance() is called, and asking for it earlier
    // throws instead of returning an empty one.
    EXPECT_THROW(placed->fieldAppearance(), std::logic_error);
    PdfFieldAppearance a = PdfFieldAppearance::adding(1, -400, -400);
    // Still at its starting point of -400, -400, off the page, so it is not shown.
    EXPECT_FALSE(a.showAdding());
    a.moveAdding(10, 20);
    // The placing point lies 5 further right and down than the point passed in: 10, 20 gives 15,
    // 25.
    EXPECT_EQ(a.positionAdding(), QPointF(15, 25));
    EXPECT_TRUE(a.showAdding() && a.isValidPosition());
    a.position.paintX = std::nan("");
    // The two checks differ on a NaN coordinate: the position still counts as valid but the field
    // is hidden, so one cannot stand in for the other.
    EXPECT_TRUE(a.isValidPosition());
    EXPECT_FALSE(a.showAdding());
}

}  // namespace
}  // namespace velmora::process
