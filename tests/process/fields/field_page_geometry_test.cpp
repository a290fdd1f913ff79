// The gestures of a field over its page as tables: moves stop at each page edge per direction; each
// resize handle with and without keep at two zooms, the minimum side, the page edges and no negative
// origin; the marks' size threshold; the preset ring.
#include "process/fields/field_page_geometry.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velmora::process {
namespace {

// An A4 page (595 x 842 points).
constexpr double kPw = 595;
constexpr double kPh = 842;

std::string describe(const std::optional<FieldRect>& r) {
    if (!r) return "refused";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->w) + "x" +
           std::to_string(r->h);
}

TEST(FieldPageGeometryTest, MovesStopAtEachEdgeOnTheirOwn) {
    struct Case {
        const char* name;
        FieldRect from;
        double dx, dy, zoom;
        FieldRect to;
    };
    const Case cases[] = {
        {"free", {100, 100, 150, 50}, 10, -20, 1, {110, 80, 150, 50}},
        {"up to y 2 stops", {100, 5, 150, 50}, 0, -3, 1, {100, 5, 150, 50}},
        {"up above 2", {100, 5, 150, 50}, 0, -2, 1, {100, 3, 150, 50}},
        {"left to 0 stops, down still applies", {4, 100, 150, 50}, -4, 10, 1, {4, 110, 150, 50}},
        {"down to the page bottom stops", {100, 790, 150, 50}, 0, 2, 1, {100, 790, 150, 50}},
        {"down inside at zoom 2", {100, 1600, 150, 50}, 0, 20, 2, {100, 1620, 150, 50}},
        {"right to the page edge stops, up still applies",
         {445, 100, 150, 50},
         1,
         -10,
         1,
         {445, 90, 150, 50}},
        {"right at zoom 2", {900, 100, 150, 50}, 30, 0, 2, {930, 100, 150, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldPageGeometry::move(c.from, c.dx, c.dy, c.zoom, kPw, kPh), c.to) << c.name;
}

TEST(FieldPageGeometryTest, HandlesResizeByTheirRules) {
    const FieldRect r{100, 100, 150, 50};
    struct Case {
        const char* name;
        FieldHandle handle;
        bool keep;
        double dx, dy, zoom;
        std::optional<FieldRect> to;
    };
    const Case cases[] = {
        // Edges follow the pointer one to one, keep or not.
        {"top", FieldHandle::top, false, 0, -10, 1, FieldRect{100, 90, 150, 60}},
        {"right by 10", FieldHandle::right, true, 10, 0, 1, FieldRect{100, 100, 160, 50}},
        {"bottom", FieldHandle::bottom, false, 0, 10, 1, FieldRect{100, 100, 150, 60}},
        {"left", FieldHandle::left, false, -10, 0, 1, FieldRect{90, 100, 160, 50}},
        // Corners without keep move the dragged sides twice the pointer.
        {"top-left", FieldHandle::topLeft, false, -10, -5, 1, FieldRect{80, 90, 170, 60}},
        {"top-right", FieldHandle::topRight, false, 10, -5, 1, FieldRect{100, 90, 170, 60}},
        {"bottom-left", FieldHandle::bottomLeft, false, -10, 5, 1, FieldRect{80, 100, 170, 60}},
        // With keep, the top corners grow about the centre.
        {"top-left keep", FieldHandle::topLeft, true, -10, -10, 1, FieldRect{90, 90, 170, 70}},
        {"top-right keep", FieldHandle::topRight, true, 10, -10, 1, FieldRect{90, 90, 170, 70}},
        {"bottom-left keep", FieldHandle::bottomLeft, true, -10, 10, 1, FieldRect{90, 100, 170, 70}},
        // Diagonal by (10, 0): without keep 20 wider, with keep 10 wider and the height in proportion.
        {"diagonal", FieldHandle::diagonal, false, 10, 0, 1, FieldRect{100, 100, 170, 50}},
        {"diagonal keep", FieldHandle::diagonal, true, 10, 0, 1, FieldRect{100, 100, 160, 50 * 160.0 / 150}},
        // The minimum side: 30 at zoom 1, 60 at zoom 2.
        {"top to 30", FieldHandle::top, false, 0, 20, 1, FieldRect{100, 120, 150, 30}},
        {"top below 30", FieldHandle::top, false, 0, 21, 1, std::nullopt},
        {"bottom below 60 at zoom 2", FieldHandle::bottom, false, 0, -(50 - 59), 2, std::nullopt},
        {"left below 60 at zoom 2", FieldHandle::left, false, 100, 0, 2, std::nullopt},
        {"diagonal below 30", FieldHandle::diagonal, false, 0, -11, 1, std::nullopt},
        // Page edges.
        {"right past the page", FieldHandle::right, false, 346, 0, 1, std::nullopt},
        {"right to the page edge", FieldHandle::right, false, 345, 0, 1, FieldRect{100, 100, 495, 50}},
        {"bottom past the page at zoom 2", FieldHandle::bottom, false, 0, 1535, 2, std::nullopt},
        {"diagonal past the bottom", FieldHandle::diagonal, false, 0, 350, 1, std::nullopt},
        {"diagonal: width held at the page edge", FieldHandle::diagonal, false, 200, 10, 1,
         FieldRect{100, 100, 150, 70}},
        // Never a negative origin: the corners check the origin they apply (twice the pointer).
        {"top-left fast drag", FieldHandle::topLeft, false, -60, -10, 1, std::nullopt},
        {"top-right fast drag up", FieldHandle::topRight, false, 0, -60, 1, std::nullopt},
        {"bottom-left fast drag", FieldHandle::bottomLeft, false, -60, 0, 1, std::nullopt},
        {"top-left keep past the origin", FieldHandle::topLeft, true, -120, -100, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<FieldRect> got =
            FieldPageGeometry::resize(c.handle, r, c.dx, c.dy, c.zoom, kPw, kPh, c.keep);
        EXPECT_EQ(describe(got), describe(c.to)) << c.name;
    }
    // Whatever the drag, an accepted rectangle lies on the page with sides of at least the minimum.
    for (FieldHandle handle :
         {FieldHandle::top, FieldHandle::right, FieldHandle::bottom, FieldHandle::left, FieldHandle::topLeft,
          FieldHandle::topRight, FieldHandle::bottomLeft, FieldHandle::diagonal})
        for (bool keep : {false, true})
            for (double zoom : {1.0, 2.0})
                for (double d : {-400.0, -90.0, -35.0, -5.0, 5.0, 35.0, 90.0, 400.0})
                    for (auto [dx, dy] :
                         {std::pair{d, 0.0}, std::pair{0.0, d}, std::pair{d, d}, std::pair{d, -d}}) {
                        const FieldRect start{20 * zoom, 20 * zoom, 150 * zoom, 50 * zoom};
                        const auto got =
                            FieldPageGeometry::resize(handle, start, dx, dy, zoom, kPw, kPh, keep);
                        if (!got) continue;
                        EXPECT_GE(got->x, 1);
                        EXPECT_GE(got->y, 1);
                        EXPECT_GE(got->w, 30 * zoom - 1e-9);
                        EXPECT_GE(got->h, 30 * zoom - 1e-9);
                        EXPECT_LE((got->x + got->w) / zoom, kPw + 1e-9);
                        EXPECT_LE((got->y + got->h) / zoom, kPh + 1e-9);
                    }
}

TEST(FieldPageGeometryTest, MarksNeedMoreThan40By20) {
    EXPECT_FALSE(FieldPageGeometry::marksFit(40, 20));
    EXPECT_FALSE(FieldPageGeometry::marksFit(41, 20));
    EXPECT_FALSE(FieldPageGeometry::marksFit(40, 21));
    EXPECT_TRUE(FieldPageGeometry::marksFit(41, 21));
}

TEST(FieldPageGeometryTest, PresetRingComesBackToTheFirst) {
    QString key = QStringLiteral("def-a");
    QStringList seen;
    for (int i = 0; i < 5; ++i) seen << (key = FieldPageGeometry::nextPresetKey(key));
    EXPECT_EQ(seen, (QStringList{"def-b", "def-c", "def-d", "def-e", "def-a"}));
    for (const char* other : {"def-e", "", "mine", "DEF-A"})
        EXPECT_EQ(FieldPageGeometry::nextPresetKey(QString::fromLatin1(other)), "def-a") << other;
}

// The appearance's ink keeps its proportions inside the box, centred where the signed field places it a
// thin margin (4 % of the box's smaller side) from the edges, and goes below the marks only when they
// would cover it.
TEST(FieldPageGeometryTest, PreviewKeepsTheInksProportionsAndTheMarksOffIt) {
    const struct {
        QRectF box;
        QSizeF ink;
        bool marks;
        QRectF expected;
    } cases[] = {
        // A wide ink in a squarer box: the width within the margins, centred vertically (not squeezed).
        {{0, 0, 150, 60}, {400, 100}, false, {2.4, 11.85, 145.2, 36.3}},
        // The same with the marks over its top left: just below their 17-pixel row, the same size.
        {{0, 0, 150, 60}, {400, 100}, true, {2.4, 17, 145.2, 36.3}},
        // Clear of the marks where the signed field places it: it stays there.
        {{0, 0, 200, 100}, {400, 100}, true, {4, 26, 192, 48}},
        // Filling the box's height: made smaller to fit below the marks.
        {{0, 0, 200, 50}, {200, 50}, true, {39.28, 18.32, 121.44, 30.36}},
        // A tall box: the height within the margins, centred across.
        {{10, 20, 200, 50}, {100, 100}, false, {87, 22, 46, 46}},
        // Too low for the marks' row: where the signed field places it.
        {{0, 0, 100, 30}, {100, 30}, true, {4, 1.2, 92, 27.6}},
    };
    for (const auto& c : cases) {
        const QRectF at = FieldPageGeometry::previewRect(c.box, c.ink, c.marks);
        for (const auto& [got, want] :
             {std::pair(at.left(), c.expected.left()), std::pair(at.top(), c.expected.top()),
              std::pair(at.width(), c.expected.width()), std::pair(at.height(), c.expected.height())})
            EXPECT_NEAR(got, want, 0.01) << c.box.width() << "x" << c.box.height() << " marks " << c.marks;
    }
}

}  // namespace
}  // namespace velmora::process
