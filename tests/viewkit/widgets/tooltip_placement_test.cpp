// Where a tooltip's box goes: centred under its control, and beside it when that would run past the
// window's edge, always inside the window.
#include <gtest/gtest.h>

#include "viewkit/widgets/custom_tooltip.h"

using namespace velmora;

namespace {

TEST(TooltipPlacementTest, BoxStaysInsideTheWindowAndBesideAControlAtItsEdge) {
    const QRect window(0, 0, 1280, 800);
    const QSize box(200, 60);
    const QMargins margin(15, 15, 0, 0);
    const struct {
        const char* name;
        QRect control;
        QRect expected;
    } cases[] = {
        // In the middle: centred under the control (its centre plus 24, then the margin).
        {"middle", {600, 300, 40, 40}, {527, 358, 200, 60}},
        // At the right edge (a column of icons): to its left, level with it, covering no icon below.
        {"right edge", {1230, 200, 40, 40}, {1022, 200, 200, 60}},
        // At the left edge: to its right.
        {"left edge", {10, 200, 40, 40}, {58, 200, 200, 60}},
        // Low in the window: beside it, raised to stay inside.
        {"bottom right", {1230, 780, 40, 20}, {1022, 740, 200, 60}},
        // Below, out of room: raised into the window.
        {"bottom middle", {600, 770, 40, 20}, {527, 740, 200, 60}},
    };
    for (const auto& c : cases) {
        const QRect at = CustomTooltip::placement(c.control, box, margin, window);
        EXPECT_EQ(at, c.expected) << c.name;
        EXPECT_TRUE(window.contains(at)) << c.name;
    }
}

}  // namespace
