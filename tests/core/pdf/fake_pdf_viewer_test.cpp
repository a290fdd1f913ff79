// The viewer fake behaves as the viewer contract says: ready, waiting steps, page changes, overlays
// that follow their page at every zoom.
#include <gtest/gtest.h>

#include <QWidget>

#include "support/fake_pdf_viewer_controller.h"

using namespace velmora;
using velmora::test::FakePdfViewerController;

// Drives the fake viewer controller through its public calls and checks what its callbacks and
// geometry report. Callbacks go into the params before the controller is built, and load() or
// failLoad() then decides whether waiting steps run. The later tests compare rectangles mapped
// through the current transformation, first over several zooms and then across a second layout
// with other page sizes.
TEST(FakePdfViewer, RunsStepsOnceLoadedAndReportsPageChanges) {
    QList<int> pagesSeen;
    int ready = 0;
    PdfViewerParams params;
    // Counts only calls made while the controller already reports itself ready, so a count of 1
    // proves both that it ran once and that isReady() was true inside it.
    params.callbacks.onReady = [&](PdfViewerController& c) { ready += c.isReady() ? 1 : 0; };
    params.callbacks.onPageChanged = [&](int page) { pagesSeen << page; };
    FakePdfViewerController viewer(params, FakePdfViewerController::a4Pages(5));
    int stepPages = 0;
    viewer.runWhenLoaded([&](const PdfDocumentInfo& doc) { stepPages = doc.pageCount(); });
    EXPECT_FALSE(viewer.isReady());
    EXPECT_EQ(viewer.currentPage(), 0);
    viewer.load();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(stepPages, 5);
    EXPECT_EQ(viewer.pageCount(), 5);
    viewer.goToPage(4);
    EXPECT_EQ(viewer.currentPage(), 4);
    // Just the jump to page 4 is reported; loading adds no entry of its own.
    EXPECT_EQ(pagesSeen, QList<int>{4});

    bool ran = false;
    QString failure;
    PdfViewerParams failing;
    failing.callbacks.onLoadFailed = [&](const CodedException& e) { failure = e.code(); };
    FakePdfViewerController failed(failing);
    // One step is registered before the failure and one after it; neither may run.
    failed.runWhenLoaded([&](const PdfDocumentInfo&) { ran = true; });
    failed.failLoad(CodedException("PDF.DAMAGED", "bad"));
    failed.runWhenLoaded([&](const PdfDocumentInfo&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(failure, "PDF.DAMAGED");
}

TEST(FakePdfViewer, PageOverlaysFollowTheirPageAtEveryZoom) {
    PdfViewerParams params;
    params.extraWidth = 100;
    params.boundaryMargin = QMarginsF(140, 0, 0, 0);
    int builds = 0;
    params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
        ++builds;
        QList<PdfPageOverlay> list;
        // The rectangle is relative to the page's top left corner at zoom 1.
        if (page.number == 2) list << PdfPageOverlay{new QWidget, [] { return QRectF(100, 92, 150, 50); }};
        return list;
    };
    FakePdfViewerController viewer(params, FakePdfViewerController::a4Pages(3));
    viewer.load();
    viewer.goToPage(2);
    ASSERT_EQ(viewer.pageOverlays(2).size(), 1);
    for (double zoom : {1.0, 1.3, 3.0}) {
        viewer.setZoom(zoom, viewer.pageRect(2).center());
        const QRectF page = viewer.transformation().mapRect(viewer.pageRect(2));
        const QRectF shown = viewer.overlayGeometry(2, viewer.pageOverlays(2).first());
        // At zoom 1.3 the overlay starts 130 to the right of the page's left edge and 119.6 below
        // its top, and is 195 wide.
        EXPECT_NEAR(shown.left(), page.left() + 100 * zoom, 1e-9);
        EXPECT_NEAR(shown.top(), page.top() + 92 * zoom, 1e-9);
        EXPECT_NEAR(shown.width(), 150 * zoom, 1e-9);
    }
    // Taken here so that builds from loading and zooming don't count as the refresh's.
    const int before = builds;
    viewer.refreshOverlays();
    EXPECT_GT(builds, before);
    EXPECT_EQ(viewer.refreshCount(), 1);
}

namespace {

// The viewer's steps of a two-step layout: pages laid out with page 1's size until every size is read.
class TwoStepLayout : public FakePdfViewerController {
public:
    using FakePdfViewerController::FakePdfViewerController;
    // Changes a copy, leaving the current information intact until the new layout replaces it.
    QList<int> complete(QList<PdfPageInfo> pages) {
        auto info = std::make_shared<PdfDocumentInfo>(*_info);
        info->pages = std::move(pages);
        return layOutAgainKeepingTop(std::move(info), params());
    }
};

}  // namespace

TEST(FakePdfViewer, LayingOutTheReadSizesKeepsWhatTheViewTopShows) {
    const QSizeF a4(595, 842);
    QList<PdfPageInfo> partial{{1, a4, 0}, {2, QSizeF(), 0}, {3, QSizeF(), 0}, {4, QSizeF(), 0}};
    PdfViewerParams params;
    params.pageMargin = 8;
    TwoStepLayout viewer(params, partial, QSizeF(800, 600));
    viewer.load();
    // Until read, the pages take page 1's size.
    EXPECT_EQ(viewer.pageRect(4).size(), a4);
    viewer.goToPage(3);
    viewer.scrollTo(viewer.viewport().scroll() + QPointF(0, 100));
    // Recomputed on each call, since both the page rectangle and the transformation change with
    // the layout.
    const auto page3TopMiddle = [&] {
        const QRectF r = viewer.pageRect(3);
        return viewer.transformation().map(QPointF(r.center().x(), r.top()));
    };
    const QPointF shown = page3TopMiddle();

    QList<PdfPageInfo> read = partial;
    // Page 2 shrinks from 842 to 595 high, so page 3's top moves from 1708 to 1461 in the
    // document.
    read[1].size = QSizeF(842, 595);
    read[2].size = QSizeF(842, 1191);
    read[3].size = a4;
    // Page 4 is not listed: its read size equals the one it was laid out with.
    EXPECT_EQ(viewer.complete(read), (QList<int>{2, 3}));
    EXPECT_EQ(viewer.pageRect(2).size(), QSizeF(842, 595));
    EXPECT_EQ(viewer.pageRect(3).size(), QSizeF(842, 1191));
    // Page 3 moved up in the document and became wider than the view, yet stays where it was shown.
    EXPECT_NEAR(page3TopMiddle().x(), shown.x(), 0.01);
    EXPECT_NEAR(page3TopMiddle().y(), shown.y(), 0.01);
    EXPECT_EQ(viewer.currentPage(), 3);
}
