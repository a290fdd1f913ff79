// The workspace page's arrangements: which one a width and a layout key give, and where each layer lies
// in it, with and without open documents.
#include "workspace_model/layout/omni_layout.h"

#include <gtest/gtest.h>

using namespace velmora::standalone;
using namespace velmora::standalone::omni_layout;

namespace {

// Marks a side that is not fixed. Insets are written left, top, right, bottom, each as the
// distance from that edge of the window.
constexpr std::nullopt_t F = std::nullopt;
using A = OmniArrangement;
using L = OmniLayer;

}  // namespace

// The width is decided first: below 576 the key has no effect, so "onlyleft" at 575 still gives
// the narrow arrangement. From 576 on only "onlyleft" and "onlyright" select a single bar; other
// keys, "left" and "right" among them, fall back to the default.
TEST(OmniLayoutTest, ArrangementFollowsTheWidthClassThenTheLayoutKey) {
    struct Row {
        int width;
        const char* key;
        OmniArrangement expected;
    } rows[] = {
        {575, "onlyleft", A::smallOmni},
        {575, "default", A::smallOmni},
        {576, "default", A::largeDefault},
        {576, "dynamic", A::largeDefault},
        {1200, "left", A::largeDefault},
        {1200, "right", A::largeDefault},
        {1200, "", A::largeDefault},
        {1200, "anything", A::largeDefault},
        {1200, "onlyleft", A::largeOmniOnlyLeft},
        {576, "onlyright", A::largeOmniOnlyRight},
        {1920, "onlyright", A::largeOmniOnlyRight},
    };
    for (const Row& row : rows)
        EXPECT_EQ(arrangementFor(row.width, QString::fromLatin1(row.key)), row.expected)
            << row.width << " " << row.key;
}

// An empty optional means that the arrangement does not have this layer at all, which differs from
// a layer with a free side.
TEST(OmniLayoutTest, LayersSitAtTheirDistancesFromTheEdges) {
    // The height matters for the wide footer, which is placed from the top: 800 - 20 = 780. The
    // narrow footer is fixed to the bottom edge and leaves its top free.
    const int H = 800;
    // The empty flag changes the room left for side bars: the default body keeps 20 at each side
    // when empty and 202 otherwise. The loading box of that arrangement keeps 202 even when empty.
    struct Row {
        OmniArrangement arrangement;
        bool empty;
        OmniLayer layer;
        std::optional<OmniInsets> expected;
    } rows[] = {
        // Two side bars.
        {A::largeDefault, true, L::headerBar, OmniInsets{0, 0, 0, F}},
        {A::largeDefault, true, L::topBar, OmniInsets{0, 40, 0, F}},
        {A::largeDefault, true, L::leftBar, OmniInsets{0, 80, F, F}},
        {A::largeDefault, false, L::leftBar, OmniInsets{0, 81, F, F}},
        {A::largeDefault, false, L::rightBar, OmniInsets{F, 81, 0, F}},
        {A::largeDefault, true, L::footerBar, OmniInsets{0, H - 20, 0, F}},
        {A::largeDefault, true, L::body, OmniInsets{20, 82, 20, 22}},
        {A::largeDefault, false, L::body, OmniInsets{202, 82, 202, 22}},
        {A::largeDefault, true, L::menuStatic, OmniInsets{17, 44, F, F}},
        {A::largeDefault, true, L::loadingCenter, OmniInsets{202, 82, 202, 22}},
        {A::largeDefault, true, L::onlyLeftBar, std::nullopt},
        // One bar on the left.
        {A::largeOmniOnlyLeft, true, L::topBar, OmniInsets{20, 40, 0, F}},
        {A::largeOmniOnlyLeft, false, L::topBar, OmniInsets{200, 40, 0, F}},
        {A::largeOmniOnlyLeft, false, L::onlyLeftBar, OmniInsets{0, 40, F, F}},
        {A::largeOmniOnlyLeft, true, L::body, OmniInsets{20, 82, 0, 22}},
        {A::largeOmniOnlyLeft, false, L::body, OmniInsets{202, 82, 2, 22}},
        {A::largeOmniOnlyLeft, false, L::loadingCenter, OmniInsets{202, 82, 2, 21}},
        {A::largeOmniOnlyLeft, false, L::leftBar, std::nullopt},
        // One bar on the right.
        {A::largeOmniOnlyRight, true, L::topBar, OmniInsets{0, 40, 0, F}},
        {A::largeOmniOnlyRight, false, L::topBar, OmniInsets{0, 40, 200, F}},
        {A::largeOmniOnlyRight, false, L::onlyRightBar, OmniInsets{F, 40, 0, F}},
        {A::largeOmniOnlyRight, true, L::body, OmniInsets{0, 82, 20, 22}},
        {A::largeOmniOnlyRight, false, L::body, OmniInsets{2, 82, 202, 22}},
        {A::largeOmniOnlyRight, false, L::loadingCenter, OmniInsets{2, 82, 202, 22}},
        {A::largeOmniOnlyRight, true, L::menuStatic, OmniInsets{17, 44, F, F}},
        // Narrow: no top bar, side bars or tour picture; the footer at the bottom edge.
        {A::smallOmni, false, L::body, OmniInsets{0, 50, 0, 56}},
        {A::smallOmni, false, L::loadingCenter, OmniInsets{0, 82, 0, 56}},
        {A::smallOmni, false, L::footerBar, OmniInsets{0, F, 0, 0}},
        {A::smallOmni, false, L::topBar, std::nullopt},
        {A::smallOmni, false, L::leftBar, std::nullopt},
        {A::smallOmni, false, L::menuStatic, std::nullopt},
    };
    // The layer and arrangement numbers go into the message because the rows have no names.
    for (const Row& row : rows)
        EXPECT_EQ(insetsOf(row.arrangement, row.layer, row.empty, H), row.expected)
            << int(row.arrangement) << " empty " << row.empty << " layer " << int(row.layer);
}

TEST(OmniLayoutTest, OrderAndOpenSheetOfTheNarrowArrangement) {
    // Bottom first: the overlays above the footer and its sheet, the loading box above the overlays.
    std::vector<OmniLayer> order;
    // The last argument is the height of the footer with its sheet open. It does not alter which
    // layers there are or their order.
    for (const auto& placed : layers(A::smallOmni, false, 700, 356)) order.push_back(placed.layer);
    EXPECT_EQ(order,
              (std::vector<OmniLayer>{L::headerBar, L::body, L::footerBar, L::overlays, L::loadingCenter}));
    // The body ends above the open sheet, so its bottom distance is 356 instead of the 56 it has
    // when no sheet height is given.
    EXPECT_EQ(insetsOf(A::smallOmni, L::body, false, 700, 356), (OmniInsets{0, 50, 0, 356}));

    // The list is reused, so the narrow layers must be removed first. In the wide arrangement the
    // body comes after the bars and the footer, and the single-bar layers are absent.
    order.clear();
    for (const auto& placed : layers(A::largeDefault, false, 800)) order.push_back(placed.layer);
    EXPECT_EQ(order, (std::vector<OmniLayer>{L::headerBar, L::topBar, L::leftBar, L::rightBar, L::footerBar,
                                             L::body, L::menuStatic, L::overlays, L::loadingCenter}));
}

// The size argument counts only in a direction with a free side; between two fixed sides the
// window decides.
TEST(OmniLayoutTest, PlacementFillsBetweenFixedSidesAndTakesItsOwnSizeOnFreeOnes) {
    const QSize window(1200, 800);
    // Width 1200 - 202 - 202 = 796 and height 800 - 82 - 22 = 696, so no size of its own is
    // needed.
    EXPECT_EQ(place({202, 82, 202, 22}, window, {}), QRect(202, 82, 796, 696));
    // With the left side free the layer is placed from the right: 1200 - 0 - 200 = 1000.
    EXPECT_EQ(place({F, 81, 0, F}, window, QSize(200, 300)), QRect(1000, 81, 200, 300));
    // The width of 0 is ignored because left and right are both fixed, and the layer spans all
    // 1200.
    EXPECT_EQ(place({0, 780, 0, F}, window, QSize(0, 20)), QRect(0, 780, 1200, 20));
    // With the top free the layer stands on the bottom edge: 700 - 56 = 644.
    EXPECT_EQ(place({0, F, 0, 0}, QSize(400, 700), QSize(0, 56)), QRect(0, 644, 400, 56));
    EXPECT_EQ(place({17, 44, F, F}, window, QSize(226, 337)), QRect(17, 44, 226, 337));
}
