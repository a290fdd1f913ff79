// The viewer fake behaves as the viewer contract says: ready, waiting steps, page changes, overlays
// that follow their page at every zoom.
#include <gtest/gtest.h>

#include <QWidget>

#include "support/fake_pdf_viewer_controller.h"

using namespace velmora;
using velmora::test::FakePdfViewerController;

TEST(FakePdfViewer, RunsStepsOnceLoadedAndReportsPageChanges) {
    QList<int> pagesSeen;
    int ready = 0;
    PdfViewerParams params;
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
    EXPECT_EQ(pagesSeen, QList<int>{4});

    bool ran = false;
    QString failure;
    PdfViewerParams failing;
    failing.callbacks.onLoadFailed = [&](const CodedException& e) { failure = e.code(); };
    FakePdfViewerController failed(failing);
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
        EXPECT_NEAR(shown.left(), page.left() + 100 * zoom, 1e-9);
        EXPECT_NEAR(shown.top(), page.top() + 92 * zoom, 1e-9);
        EXPECT_NEAR(shown.width(), 150 * zoom, 1e-9);
    }
    const int before = builds;
    viewer.refreshOverlays();
    EXPECT_GT(builds, before);
    EXPECT_EQ(viewer.refreshCount(), 1);
}
