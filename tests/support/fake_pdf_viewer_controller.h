// A PDF viewer without widgets or rendering for tests of the document services: a fixed page layout
// with the real viewer's geometry (same layout and viewport classes), a view size, zoom and scroll the
// test sets, and the callbacks run when the test says so. It records the moves asked of it.
#pragma once

#include <QList>
#include <QMap>
#include <memory>

#include "core/pdf/pdf_viewer_controller_base.h"
#include "core/pdf/pdf_viewer_factory.h"

namespace velmora::test {

class FakePdfViewerController : public PdfViewerControllerBase {
public:
    // `count` upright A4 pages (595 x 842 points).
    static QList<PdfPageInfo> a4Pages(int count);

    explicit FakePdfViewerController(PdfViewerParams params = {}, QList<PdfPageInfo> pages = a4Pages(1),
                                     QSizeF viewSize = QSizeF(800, 600));
    ~FakePdfViewerController() override;

    // Becomes ready as the real viewer does: document laid out and shown at zoom 1 (centred across, top
    // in view), the waiting steps run, then onReady and the overlays of the visible pages.
    void load();
    // Loading fails with this error: onLoadFailed, the waiting steps are dropped.
    void failLoad(const CodedException& error);

    // What the user does: the view scrolls or zooms by wheel, then onInteractionUpdate.
    void userScroll(QPointF delta);
    void userZoom(double zoom, QPointF viewPoint);
    // A pointer goes down at the view point (onInteractionStart).
    void press(QPointF viewPoint);
    void setViewSize(QSizeF size);
    void scrollTo(QPointF scroll);

    // The overlays the viewer keeps for each visible page (rebuilt on load, on refreshOverlays() and
    // when a page comes into view), and the viewer overlay.
    const QList<PdfPageOverlay>& pageOverlays(int page) const;
    const QList<QWidget*>& viewerOverlay() const { return _viewerOverlay; }
    // Where a page overlay lands in view pixels at the current zoom and scroll.
    QRectF overlayGeometry(int page, const PdfPageOverlay& overlay) const;
    // Runs the page paint callback for a page onto the painter (set to document units here).
    void paintPage(QPainter& painter, int page);

    const PdfViewport& viewport() const { return _viewport; }
    const PdfViewerParams& params() const { return _params; }
    int refreshCount() const { return _refreshCount; }
    const QList<QPair<int, PdfPageAnchor>>& goToCalls() const { return _goToCalls; }

    void setZoom(double zoom, QPointF documentCentre) override;
    void zoomAround(double zoom, QPointF viewPoint) override;
    void goToPage(int page, PdfPageAnchor anchor = PdfPageAnchor::top) override;
    void refreshOverlays() override;
    // A white image of the page's proportions within the box.
    QCoro::Task<QImage> thumbnail(int page, QSize box) override;
    QWidget* widget() override { return nullptr; }

private:
    void moved();
    void syncPageOverlays(bool rebuild);
    void buildViewerOverlay();

    PdfViewerParams _params;
    std::shared_ptr<PdfDocumentInfo> _document;
    int _lastPage = 0;
    int _refreshCount = 0;
    QList<QPair<int, PdfPageAnchor>> _goToCalls;
    QMap<int, QList<PdfPageOverlay>> _overlays;
    QList<QWidget*> _viewerOverlay;
};

// Makes fakes over a fixed page list; with `loadAtOnce` each fake becomes ready on the next turn of
// the event loop, as a real viewer does once the engine answers.
class FakePdfViewerFactory : public PdfViewerFactory {
public:
    QList<PdfPageInfo> pages = FakePdfViewerController::a4Pages(1);
    QSizeF viewSize = QSizeF(800, 600);
    bool loadAtOnce = true;

    std::shared_ptr<PdfViewerController> create(const QByteArray& bytes, PdfViewerParams params) override;

    // Every fake made, oldest first, with the bytes it was given.
    QList<std::shared_ptr<FakePdfViewerController>> made;
    QList<QByteArray> bytes;
};

}  // namespace velmora::test
