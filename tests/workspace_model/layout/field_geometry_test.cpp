// Geometry of the signature field control: the layers of the to-sign look, the seven handles and the grip
// with their limits, and moves within a page and across page boundaries.
#include "workspace_model/layout/field_geometry.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora::standalone;
namespace fg = velmora::standalone::field_geometry;

namespace {

// Gathers the layer numbers into a set, which drops order and duplicates. The layer test checks
// separately that the numbers rise strictly, and that check is what would catch a layer listed
// twice.
std::set<int> indexes(const QList<FieldLayer>& layers) {
    std::set<int> result;
    for (const FieldLayer& layer : layers) result.insert(layer.index);
    return result;
}

// Gives the rectangle of the first layer with this number, or a null rectangle when there is none,
// so a missing layer fails the comparison with its expected rectangle.
QRectF layerRect(const QList<FieldLayer>& layers, int index) {
    for (const FieldLayer& layer : layers)
        if (layer.index == index) return layer.rect;
    return {};
}

// Turns a result into text so that an optional box and a plain one compare alike and a failure
// prints readable numbers. QString::arg writes a double with six significant digits, so tiny
// rounding differences do not show. An empty optional becomes "refused".
std::string str(const std::optional<FieldBox>& box) {
    if (!box) return "refused";
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(box->left)
        .arg(box->top)
        .arg(box->width)
        .arg(box->height)
        .toStdString();
}

// Portrait A4, landscape A4, a small card.
const QList<QSizeF> kPages{QSizeF(595, 842), QSizeF(842, 595), QSizeF(300, 400)};

}  // namespace

// Layers 0 and 8 are present in every case. Selection adds the grip, layer 9, and the handles 1 to
// 7 also need scale to be off and a height above 25.
TEST(FieldGeometry, LayersOfTheToSignLookBySelectionScaleAndHeight) {
    struct Case {
        const char* name;
        double height;
        bool selected;
        bool scale;
        std::set<int> layers;
    };
    const Case cases[] = {
        {"not selected", 45, false, false, {0, 8}},
        {"selected", 45, true, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"selected, scale on: grip only", 45, true, true, {0, 8, 9}},
        {"selected, 25 high: no handles", 25, true, false, {0, 8, 9}},
        {"selected, 26 high", 26, true, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"not selected, 9 high", 9, false, false, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the height varies between the cases; the position and the width of 150 stay fixed.
        const QList<FieldLayer> layers = fg::toSignLayers({100, 200, 150, c.height}, c.selected, c.scale);
        EXPECT_EQ(indexes(layers), c.layers);
        // Bottom first, in layer order.
        for (qsizetype i = 1; i < layers.size(); ++i) EXPECT_LT(layers[i - 1].index, layers[i].index);
    }

    // A full set of ten layers for a field whose right edge is at 250 and bottom edge at 245. The
    // corner squares reach 5 pixels into the field: layer 1 spans 85 to 105 across the left edge
    // at 100, and layer 3 starts at 245, 5 before the right edge.
    const QList<FieldLayer> all = fg::toSignLayers({100, 200, 150, 45}, true, false);
    EXPECT_EQ(layerRect(all, 0), QRectF(100, 200, 150, 45));
    EXPECT_EQ(layerRect(all, 1), QRectF(85, 185, 20, 20));
    // The top edge handle starts 10 in from the left and is 20 narrower than the field: 150 - 20 =
    // 130.
    EXPECT_EQ(layerRect(all, 2), QRectF(110, 185, 130, 20));
    EXPECT_EQ(layerRect(all, 3), QRectF(245, 185, 20, 20));
    // The right edge handle takes its length from the height in the same way: 45 - 20 = 25.
    EXPECT_EQ(layerRect(all, 4), QRectF(245, 210, 20, 25));
    EXPECT_EQ(layerRect(all, 5), QRectF(110, 240, 130, 20));
    EXPECT_EQ(layerRect(all, 6), QRectF(85, 235, 20, 20));
    EXPECT_EQ(layerRect(all, 7), QRectF(85, 210, 20, 20));
    EXPECT_EQ(layerRect(all, 8), QRectF(105, 205, 130, 35));
    // The bottom right corner has no handle of its own; the grip lies there, starting 1 pixel
    // inside the right edge.
    EXPECT_EQ(layerRect(all, 9), QRectF(249, 211, 20, 20));
    // Position in the list equals layer number here only because all ten layers are present; with
    // fewer layers a lookup by number is needed.
    EXPECT_EQ(all[2].cursor, Qt::SizeVerCursor);
    EXPECT_EQ(all[4].cursor, Qt::SizeHorCursor);
    EXPECT_EQ(all[8].cursor, Qt::PointingHandCursor);

    // A field 9 pixels high is drawn 10 high.
    EXPECT_EQ(layerRect(fg::toSignLayers({0, 0, 150, 9}, false, false), 0), QRectF(0, 0, 150, 10));
}

// Box and pointer movement are both in pixels of the zoomed page, so the zoom does not scale the
// movement; it matters only for the limits.
TEST(FieldGeometry, EachHandleAtTwoZooms) {
    struct Case {
        FieldHandle handle;
        double z;
        double dx, dy;
        FieldBox expected;
    };
    // Field at (100, 200), 150 x 60 pixels; A4 portrait.
    const FieldBox box{100, 200, 150, 60};
    // Corners move by twice the pointer and edges by exactly the pointer. Top-left with (3, 4)
    // moves the corner by (6, 8): left 106, top 208, width 150 - 6 = 144, height 60 - 8 = 52. The
    // opposite side stays where it is. An edge handle ignores movement along its own edge, as in
    // the top case with dx 9.
    const Case cases[] = {
        {FieldHandle::topLeft, 1, 3, 4, {106, 208, 144, 52}},
        {FieldHandle::topLeft, 2, -3, -4, {94, 192, 156, 68}},
        {FieldHandle::top, 1, 9, 4, {100, 204, 150, 56}},
        {FieldHandle::top, 2, 0, -10, {100, 190, 150, 70}},
        {FieldHandle::topRight, 1, 3, 4, {100, 208, 156, 52}},
        {FieldHandle::topRight, 2, -5, -2, {100, 196, 140, 64}},
        {FieldHandle::right, 1, 7, 50, {100, 200, 157, 60}},
        {FieldHandle::right, 2, -20, 0, {100, 200, 130, 60}},
        {FieldHandle::bottom, 1, 50, 7, {100, 200, 150, 67}},
        {FieldHandle::bottom, 2, 0, -20, {100, 200, 150, 40}},
        {FieldHandle::bottomLeft, 1, 3, 4, {106, 200, 144, 68}},
        {FieldHandle::bottomLeft, 2, -3, -4, {94, 200, 156, 52}},
        {FieldHandle::left, 1, 7, 50, {107, 200, 143, 60}},
        {FieldHandle::left, 2, -20, 0, {80, 200, 170, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("handle %1 at zoom %2").arg(int(c.handle)).arg(c.z).toStdString());
        // Comparing as text also covers refusal: a refused resize would read "refused" instead of
        // the expected box.
        EXPECT_EQ(str(fg::resize(c.handle, box, c.dx, c.dy, c.z, kPages[0])), str(c.expected));
    }
}

// A step that breaks a limit is refused as a whole; the box is not trimmed to the nearest allowed
// size.
TEST(FieldGeometry, HandlesRefuseTooSmallPastThePageOrANegativeOrigin) {
    struct Case {
        const char* name;
        FieldHandle handle;
        FieldBox box;
        double dx, dy, z;
        bool refused;
    };
    // The least size is 10 times the zoom. At zoom 0.8 that is 8, so 9 - 1 = 8 passes and 9 - 1.2
    // = 7.8 does not; at zoom 2 it is 20, so 25 - 6 = 19 fails. The page limit scales too: 1110 +
    // 80 + 2 = 1192 exceeds 595 x 2 = 1190. Ending exactly on the page edge is allowed: 545 + 40 +
    // 10 = 595.
    const Case cases[] = {
        {"zoom 0.8: 8 wide is the least", FieldHandle::right, {100, 100, 9, 30}, -1, 0, 0.8, false},
        {"zoom 0.8: below 8 wide", FieldHandle::right, {100, 100, 9, 30}, -1.2, 0, 0.8, true},
        {"zoom 0.8: below 8 high", FieldHandle::top, {100, 100, 30, 9}, 0, 1.2, 0.8, true},
        {"zoom 2: below 20 high", FieldHandle::bottom, {100, 100, 30, 25}, 0, -6, 2, true},
        {"corner: both sizes checked", FieldHandle::topLeft, {100, 100, 14, 60}, 3, 0, 1, true},
        // The corner moves by twice the pointer: from left 2 a step of -1 would reach 0.
        {"top-left: no left below 1", FieldHandle::topLeft, {2, 100, 50, 50}, -1, 0, 1, true},
        {"top-left: no top below 1", FieldHandle::topLeft, {100, 2, 50, 50}, 0, -1, 1, true},
        {"top-right: no top below 1", FieldHandle::topRight, {100, 2, 50, 50}, 0, -1, 1, true},
        {"bottom-left: no left below 1", FieldHandle::bottomLeft, {2, 100, 50, 50}, -1, 0, 1, true},
        {"top edge: no top below 1", FieldHandle::top, {100, 1, 50, 50}, 0, -1, 1, true},
        {"left edge: no left below 1", FieldHandle::left, {1, 100, 50, 50}, -1, 0, 1, true},
        {"right edge at the page's width", FieldHandle::right, {545, 100, 40, 50}, 10, 0, 1, false},
        {"right edge past the page", FieldHandle::right, {545, 100, 40, 50}, 11, 0, 1, true},
        {"zoom 2: right edge past the page", FieldHandle::topRight, {1110, 100, 80, 50}, 1, 0, 2, true},
        {"bottom edge past the page", FieldHandle::bottom, {100, 800, 40, 40}, 0, 3, 1, true},
        {"bottom-left: bottom past the page", FieldHandle::bottomLeft, {100, 800, 40, 40}, 0, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fg::resize(c.handle, c.box, c.dx, c.dy, c.z, kPages[0]);
        EXPECT_EQ(!result.has_value(), c.refused) << str(result);
        // An accepted box must also keep the origin and page limits. Dividing by the zoom brings
        // its far edges back to page units.
        if (result) {
            EXPECT_GE(result->left, 1);
            EXPECT_GE(result->top, 1);
            EXPECT_LE((result->left + result->width) / c.z, kPages[0].width());
            EXPECT_LE((result->top + result->height) / c.z, kPages[0].height());
        }
    }
    // Sizes applied are never below 5 (reachable only at zooms under 0.5).
    EXPECT_EQ(str(fg::resize(FieldHandle::right, {10, 10, 6, 20}, -3, 0, 0.25, kPages[0])),
              "(10, 10, 5 x 20)");
}

// The grip leaves left and top alone and either applies both new sizes or refuses the step.
TEST(FieldGeometry, GripResizesWidthAndHeightTogether) {
    struct Case {
        const char* name;
        FieldBox box;
        double dx, dy, z;
        bool keepRatio;
        std::optional<FieldBox> expected;
    };
    // With the ratio kept, the width grows by dx + dy and the height follows: 150 + 10 + 5 = 165,
    // and 165 x 60 / 150 = 66. Without it each size grows by twice its own movement, so 12 - 4 = 8
    // falls below the least size of 10. The grip is stricter than the right handle at the page's
    // width: 500 + 90 + 5 = 595 is already refused.
    const Case cases[] = {
        {"scale off: twice the movement", {100, 100, 150, 60}, 5, 3, 1, false, FieldBox{100, 100, 160, 66}},
        {"scale off at zoom 2", {100, 100, 150, 60}, -5, -3, 2, false, FieldBox{100, 100, 140, 54}},
        {"scale on: width by dx + dy, height in ratio",
         {100, 100, 150, 60},
         10,
         5,
         1,
         true,
         FieldBox{100, 100, 165, 66}},
        {"scale on at zoom 2", {100, 100, 200, 100}, -30, 10, 2, true, FieldBox{100, 100, 180, 90}},
        {"too small", {100, 100, 30, 12}, 0, -2, 1, false, std::nullopt},
        {"right edge reaching the page's width", {500, 100, 90, 40}, 2.5, 0, 1, false, std::nullopt},
        // The width alone would pass: nothing changes, so what is drawn is what is stored.
        {"bottom past the page keeps the width too", {100, 800, 90, 40}, 5, 2, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(fg::resizeByGrip(c.box, c.dx, c.dy, c.z, kPages[0], c.keepRatio)), str(c.expected));
    }
}

// Page numbers start at 1. The first page has no page above it and the last none below, so there
// the vertical move stops at the edge instead of changing page.
TEST(FieldGeometry, MoveWithinAPageFollowsThePointerAndStopsAtItsEdges) {
    fg::MoveInput in;
    in.box = {100, 300, 150, 60};
    in.pages = kPages;
    in.page = 1;

    struct Case {
        const char* name;
        FieldBox box;
        double dx, dy;
        int page;
        FieldBox expected;
    };
    // The two directions behave differently at a limit. Vertically the field is brought to the
    // edge: 330 + 30 would be 360, and it stops at 400 - 60 = 340. Horizontally a step that would
    // cross the edge is dropped, so from left 3 a step of -5 leaves the field at 3, not at 0.
    const Case cases[] = {
        {"follows", {100, 300, 150, 60}, 12, -7, 1, {112, 293, 150, 60}},
        {"first page: stops at the top", {100, 4, 150, 60}, 0, -10, 1, {100, 0, 150, 60}},
        {"last page: stops at the bottom", {100, 330, 150, 60}, 0, 30, 3, {100, 340, 150, 60}},
        {"not past the left", {3, 300, 150, 60}, -5, 0, 1, {3, 300, 150, 60}},
        {"not past the right", {440, 300, 150, 60}, 6, 0, 1, {440, 300, 150, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.box = c.box;
        in.dx = c.dx;
        in.dy = c.dy;
        in.page = c.page;
        const fg::MoveResult out = fg::move(in);
        EXPECT_EQ(str(out.box), str(c.expected));
        EXPECT_EQ(out.page, c.page);
        EXPECT_FALSE(out.pageChanged);
    }
}

TEST(FieldGeometry, DraggingAcrossPageBoundariesLandsWhollyInsideTheNewPage) {
    // Drag in steps of 9 pixels until the field changes page; at every step the field lies wholly inside
    // its page.
    for (double z : {0.5, 1.0, 2.0}) {
        // The threshold may change when the upward page change comes, but not where the field
        // lands.
        for (double threshold : {fg::kUpThresholdWithTooltip, fg::kUpThresholdPlain}) {
            for (int direction : {1, -1}) {
                SCOPED_TRACE(QStringLiteral("zoom %1, threshold %2, %3")
                                 .arg(z)
                                 .arg(threshold)
                                 .arg(direction > 0 ? "down" : "up")
                                 .toStdString());
                fg::MoveInput in;
                in.z = z;
                in.pages = kPages;
                in.upThreshold = threshold;
                in.page = 2;
                // Everything scales with the zoom, so the drag starts at the same place on the
                // page each time. The right edge, at 350 page units, is beyond the 300-wide card,
                // so going down also needs the field to be pulled in from the right.
                in.box = {200 * z, 250 * z, 150 * z, 60 * z};
                in.dx = 0;
                in.dy = 9 * direction;
                fg::MoveResult out;
                int steps = 0;
                do {
                    out = fg::move(in);
                    // The limits are those of the page the field is on after the step, which may
                    // already be the new one.
                    const QSizeF page = kPages[out.page - 1] * z;
                    ASSERT_GE(out.box.top, 0);
                    ASSERT_LE(out.box.top + out.box.height, page.height() + 1e-9);
                    ASSERT_GT(out.box.left, 0);
                    ASSERT_LE(out.box.left + out.box.width, page.width());
                    // Each result is the input of the next step, as in a live drag. Without
                    // handing the carry on, the field would stay at the edge and never collect
                    // enough movement to change page.
                    in.box = out.box;
                    in.page = out.page;
                    in.carry = out.carry;
                } while (!out.pageChanged && ++steps < 1000);
                // Fails here if the loop ended at its limit of 1000 steps without a page change.
                ASSERT_TRUE(out.pageChanged);
                EXPECT_EQ(out.page, 2 + direction);
                if (direction > 0) {
                    // Onto the small card: 25 from its top.
                    EXPECT_DOUBLE_EQ(out.box.top, 25);
                } else {
                    // Its bottom on the bottom of the portrait page.
                    EXPECT_DOUBLE_EQ(out.box.top + out.box.height, 842 * z);
                }
                // Movement held at the old page's edge must not push the field further on the new
                // page.
                EXPECT_EQ(out.carry, 0);
            }
        }
    }
}

TEST(FieldGeometry, PageChangeWaitsForThePointerAndPlacesFieldsThatBarelyFit) {
    fg::MoveInput in;
    in.pages = kPages;
    in.page = 2;
    in.z = 1;
    // At the bottom of the landscape page (595 high): the top stops at 535 while the pointer goes on.
    in.box = {100, 530, 150, 60};
    // The top would be 560 but can be at most 595 - 60 = 535. The remaining 25 is returned as the
    // carry, which the caller passes back with the next move.
    in.dy = 30;
    fg::MoveResult out = fg::move(in);
    EXPECT_FALSE(out.pageChanged);
    EXPECT_EQ(out.box.top, 535);
    EXPECT_EQ(out.carry, 25);
    // Turning back drops what was held: the field follows at once.
    in.box = out.box;
    in.carry = out.carry;
    // If the 25 were still counted, 535 + 25 - 5 = 555 would keep the field stuck at 535.
    in.dy = -5;
    out = fg::move(in);
    EXPECT_EQ(out.box.top, 530);
    EXPECT_EQ(out.carry, 0);
    // Down again: the change comes when the top would have passed 595.
    in.box = out.box;
    in.carry = 0;
    // 530 + 60 = 590 is still short of 595, so the field waits at 535 with 55 held. The next step
    // of 6 brings it to 596 and changes the page.
    in.dy = 60;
    out = fg::move(in);
    EXPECT_FALSE(out.pageChanged);
    in.box = out.box;
    in.carry = out.carry;
    in.dy = 6;
    out = fg::move(in);
    EXPECT_TRUE(out.pageChanged);
    EXPECT_EQ(out.page, 3);

    // A field 390 high fits the 400-high card only from top 10; a taller one starts at 1.
    in.box = {10, 500, 100, 390};
    in.carry = 0;
    // The top would reach 700, well past 595. The usual landing place, 25 from the top, would put
    // the bottom at 415 on a card 400 high, so the field moves up to 400 - 390 = 10.
    in.dy = 200;
    out = fg::move(in);
    EXPECT_EQ(out.page, 3);
    EXPECT_EQ(out.box.top, 10);
    // 400 - 450 is negative, so the least top of 1 applies. The input still names page 2, since
    // the earlier result was not copied back.
    in.box = {10, 500, 100, 450};
    out = fg::move(in);
    EXPECT_EQ(out.box.top, 1);

    // Up onto a narrower page: the field is pulled in from the right.
    in.pages = {QSizeF(300, 400), QSizeF(842, 595)};
    in.page = 2;
    in.box = {600, 10, 150, 60};
    // The top would be at -20. The field lands with its bottom on the 400-high page, at 400 - 60 =
    // 340, and its left goes from 600 to 300 - 150 = 150.
    in.dy = -30;
    out = fg::move(in);
    EXPECT_EQ(out.page, 1);
    EXPECT_EQ(out.box.top, 340);
    EXPECT_EQ(out.box.left, 150);
}
