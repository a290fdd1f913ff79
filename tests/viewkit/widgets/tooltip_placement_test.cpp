// Where a tooltip's box goes: centred under its control; at the window's edge still under it, moved
// inside and slid clear of the other controls around, unless it cannot lie under it clear of them (the
// next icon of a column): then beside it; always inside the window.
#include <gtest/gtest.h>

#include "viewkit/widgets/custom_tooltip.h"

using namespace velmora;

namespace {

TEST(TooltipPlacementTest, BoxStaysInsideTheWindowAndClearOfTheControlsAround) {
    const QRect window(0, 0, 1280, 800);
    const QSize box(200, 60);
    const QMargins margin(15, 15, 0, 0);
    // A column of icons at the right edge, one under the other 40 apart.
    const QList<QRect> column{{1230, 160, 40, 40}, {1230, 240, 40, 40}, {1230, 280, 40, 40}};
    // A row of commands at the top right, "Restore" left of "Complete", over a column of icons.
    const QList<QRect> row{{1050, 30, 90, 40}, {1230, 80, 40, 40}};
    const struct {
        const char* name;
        QRect control;
        QList<QRect> around;
        QRect expected;
    } cases[] = {
        // In the middle: centred under the control (its centre plus 24, then the margin).
        {"middle", {600, 300, 40, 40}, {}, {527, 358, 200, 60}},
        // At the right edge of a column of icons: to its left, level with it, covering no icon below.
        {"right edge, column", {1230, 200, 40, 40}, column, {1022, 200, 200, 60}},
        // At the right end of a row of commands: under it, moved inside and slid clear of the icon below.
        {"right end of a row", {1140, 30, 130, 40}, row, {1024, 88, 200, 60}},
        // At the left edge with nothing under it: under it, moved inside.
        {"left edge", {10, 200, 40, 40}, {}, {0, 258, 200, 60}},
        // Low in a column: beside it, raised to stay inside.
        {"bottom right, column", {1230, 780, 40, 20}, {{1230, 740, 40, 40}}, {1022, 740, 200, 60}},
        // Below, out of room: raised into the window.
        {"bottom middle", {600, 770, 40, 20}, {}, {527, 740, 200, 60}},
    };
    for (const auto& c : cases) {
        const QRect at = CustomTooltip::placement(c.control, box, margin, window, c.around);
        EXPECT_EQ(at, c.expected) << c.name;
        EXPECT_TRUE(window.contains(at)) << c.name;
        for (const QRect& other : c.around) EXPECT_FALSE(at.intersects(other)) << c.name;
    }
}

}  // namespace
