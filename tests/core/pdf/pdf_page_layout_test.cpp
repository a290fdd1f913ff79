// Page layout and viewport geometry against hand-computed values.
#include "core/pdf/pdf_page_layout.h"

#include <gtest/gtest.h>

#include "core/pdf/pdf_viewport.h"

using namespace velmora;

namespace {

const QSizeF a4(595, 842);
const QSizeF a4Landscape(842, 595);

QList<QSizeF> pages(int count, QSizeF size = a4) {
    return QList<QSizeF>(count, size);
}

// The process viewer's layout: margin 8, extra width 100, 140 of room left of the document.
PdfViewport processViewport(const QList<QSizeF>& sizes, QSizeF view = QSizeF(800, 600)) {
    PdfViewport viewport;
    viewport.setLayout(PdfPageLayout(sizes, 8, 100), QMarginsF(140, 0, 0, 0));
    viewport.setViewSize(view);
    return viewport;
}

void expectRect(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

TEST(PdfPageLayout, StacksAndCentresPagesInTheWidestPagesWidth) {
    // Portrait, landscape (a page shown turned by 90 degrees), portrait: the landscape page is widest.
    const PdfPageLayout layout({a4, a4Landscape, a4}, 8, 100);
    EXPECT_EQ(layout.documentSize(), QSizeF(842 + 16 + 100, 8 + 850 + 603 + 850));
    expectRect(layout.pageRect(1), {181.5, 8, 595, 842}, "page 1");
    expectRect(layout.pageRect(2), {58, 858, 842, 595}, "page 2");
    expectRect(layout.pageRect(3), {181.5, 1461, 595, 842}, "page 3");
    EXPECT_TRUE(layout.pageRect(0).isNull());
    EXPECT_TRUE(layout.pageRect(4).isNull());
    expectRect(layout.pageRect(2, 1.5), {87, 1287, 1263, 892.5}, "page 2 at zoom 1.5");

    const PdfPageLayout plain(pages(2), 8, 0);
    expectRect(plain.pageRect(1), {8, 8, 595, 842}, "no extra width");
    EXPECT_EQ(plain.documentSize(), QSizeF(611, 1708));
    EXPECT_EQ(PdfPageLayout({}, 8, 100).documentSize(), QSizeF(116, 16));
}

TEST(PdfPageLayout, FindsThePageUnderAPointAndThePagesInARectangle) {
    const PdfPageLayout layout({a4, a4Landscape, a4}, 8, 100);
    const QList<QPair<QPointF, int>> points{
        {{181.5, 8}, 1}, {{776.5, 850}, 1}, {{400, 853}, 0},  // the gap between pages 1 and 2
        {{100, 100}, 0},                                      // beside page 1
        {{58, 1000}, 2}, {{900, 1453}, 2},  {{300, 2303}, 3}, {{300, 2304}, 0}, {{-5, -5}, 0}};
    for (const auto& [point, page] : points)
        EXPECT_EQ(layout.pageAt(point), page) << point.x() << "," << point.y();
    EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 958, 100)), QList<int>{1});
    EXPECT_EQ(layout.pagesIn(QRectF(0, 800, 958, 700)), (QList<int>{1, 2, 3}));
    EXPECT_EQ(layout.pagesIn(QRectF(0, 851, 958, 6)), QList<int>{});
    EXPECT_EQ(layout.pagesIn(QRectF(0, 1400, 50, 200)), QList<int>{});  // left of every page
}

TEST(PdfViewport, MapsDocumentToViewThroughZoomScrollAndBoundary) {
    PdfViewport viewport = processViewport(pages(3));
    // Content 140 + 711 = 851 wide at zoom 1: wider than the view, so it starts at the boundary.
    EXPECT_EQ(viewport.maxScroll(), QPointF(51, 8 + 3 * 850 - 600));
    expectRect(viewport.visibleRect(), {-140, 0, 800, 600}, "start");
    expectRect(viewport.pageRectInView(1), {198, 8, 595, 842}, "page 1 at start");

    viewport.setZoom(2, QPointF(300, 400));
    EXPECT_EQ(viewport.zoom(), 2);
    EXPECT_NEAR(viewport.centerPosition().x(), 300, 1e-9);
    EXPECT_NEAR(viewport.centerPosition().y(), 400, 1e-9);
    expectRect(viewport.visibleRect(), {100, 250, 400, 300}, "zoom 2 around (300, 400)");
    expectRect(viewport.pageRectInView(1), {-84, -484, 1190, 1684}, "page 1 at zoom 2");
    EXPECT_EQ(viewport.transformation().map(QPointF(100, 250)), QPointF(0, 0));

    // A view wider than the content centres the document (not the document with its left boundary);
    // where the view is too narrow for that, the boundary stays in view and the page sits where the
    // scrolled layout starts (198), so it never jumps while the view widens.
    const QList<QPair<double, double>> pageLeftByViewWidth{
        {2000, (2000 - 595) / 2.0}, {1080, (1080 - 595) / 2.0}, {991, 198}, {900, 198}, {851, 198}};
    for (const auto& [width, pageLeft] : pageLeftByViewWidth) {
        const PdfViewport fits = processViewport(pages(1), QSizeF(width, 1000));
        EXPECT_EQ(fits.maxScroll().x(), 0) << width;
        expectRect(fits.pageRectInView(1), {pageLeft, 8, 595, 842}, "page 1 in a view that fits");
        EXPECT_NEAR(fits.toDocument(QPointF(pageLeft, 8)).x(), 58, 1e-9) << width;
    }
    // Even margins keep the whole content centred, as before.
    PdfViewport even;
    even.setLayout(PdfPageLayout(pages(1), 8, 0), QMarginsF(20, 0, 20, 0));
    even.setViewSize(QSizeF(1000, 900));
    expectRect(even.pageRectInView(1), {(1000 - 595) / 2.0, 8, 595, 842}, "even margins");
    EXPECT_NEAR(processViewport(pages(1), QSizeF(2000, 1000)).fitWidthZoom(), 2000.0 / 851, 1e-12);
}

TEST(PdfViewport, ZoomAroundAPointKeepsThatPointStill) {
    PdfViewport viewport = processViewport(pages(10));
    for (const auto& [zoom, at] : QList<QPair<double, QPointF>>{
             {2.5, {400, 300}}, {1.3, {120, 50}}, {7.9, {790, 590}}, {1.7, {0, 0}}, {8, {1, 599}}}) {
        viewport.setZoom(1.3, QPointF(300, 3000));
        const QPointF before = viewport.toDocument(at);
        viewport.zoomAround(zoom, at);
        EXPECT_EQ(viewport.zoom(), zoom);
        const QPointF after = viewport.transformation().map(before);
        EXPECT_NEAR(after.x(), at.x(), 1e-6) << zoom;
        EXPECT_NEAR(after.y(), at.y(), 1e-6) << zoom;
    }
    // Nonsense zooms stay usable.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
        viewport.zoomAround(bad, QPointF(10, 10));
        EXPECT_GE(viewport.zoom(), PdfViewport::kLowestZoom);
        EXPECT_LE(viewport.zoom(), PdfViewport::kHighestZoom);
    }
}

TEST(PdfViewport, GoesToAPageWithItsAnchorAndReportsTheCurrentPage) {
    PdfViewport viewport = processViewport(pages(300));
    EXPECT_EQ(viewport.currentPage(), 1);
    viewport.goToPage(150);
    EXPECT_NEAR(viewport.pageRectInView(150).top(), 0, 1e-9);
    EXPECT_EQ(viewport.currentPage(), 150);
    EXPECT_EQ(viewport.visiblePages(), (QList<int>{150}));

    viewport.goToPage(150, PdfPageAnchor::bottom);
    EXPECT_NEAR(viewport.pageRectInView(150).bottom(), 600, 1e-9);
    EXPECT_EQ(viewport.visiblePages(), (QList<int>{150}));
    viewport.goToPage(150, PdfPageAnchor::center);
    EXPECT_NEAR(viewport.pageRectInView(150).center().y(), 300, 1e-9);

    viewport.goToPage(301);
    EXPECT_EQ(viewport.currentPage(), 150);

    // In a view taller than a page the last page cannot come to the top: the document's end stops at
    // the view's bottom.
    PdfViewport tall = processViewport(pages(300), QSizeF(800, 1200));
    tall.goToPage(300);
    EXPECT_EQ(tall.scroll().y(), tall.maxScroll().y());
    EXPECT_NEAR(tall.pageRectInView(300).bottom(), 1200 - 8, 1e-9);
    EXPECT_EQ(tall.currentPage(), 300);

    // Most of the view on page 2 makes it current, even with page 1 still in sight.
    viewport.goToPage(1);
    viewport.scrollBy(QPointF(0, 600));
    EXPECT_EQ(viewport.visiblePages(), (QList<int>{1, 2}));
    EXPECT_EQ(viewport.currentPage(), 2);
}

}  // namespace
