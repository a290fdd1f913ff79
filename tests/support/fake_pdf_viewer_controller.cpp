// Test fake of the PDF viewer: real geometry, no widgets of its own, callbacks on the test's command.
#include "support/fake_pdf_viewer_controller.h"

#include <QTimer>
#include <QWidget>
#include <utility>

namespace velmora::test {

QList<PdfPageInfo> FakePdfViewerController::a4Pages(int count) {
    QList<PdfPageInfo> pages;
    for (int i = 1; i <= count; ++i) pages << PdfPageInfo{i, QSizeF(595, 842), 0};
    return pages;
}

// The source name is read from `_params`, because `params` has already been moved from by the time
// the body runs.
FakePdfViewerController::FakePdfViewerController(PdfViewerParams params, QList<PdfPageInfo> pages,
                                                 QSizeF viewSize)
    : _params(std::move(params)), _document(std::make_shared<PdfDocumentInfo>()) {
    _document->sourceName = _params.sourceName;
    _document->pages = std::move(pages);
    _info = _document;
    _viewport.setViewSize(viewSize);
}

// The fake owns the widgets that the overlay callbacks hand over, so a test must not use or delete
// them once the fake is gone.
FakePdfViewerController::~FakePdfViewerController() {
    for (auto& list : _overlays)
        for (const PdfPageOverlay& overlay : list) delete overlay.widget;
    qDeleteAll(_viewerOverlay);
}

// `_ready` and `_lastPage` are set before the waiting steps run: moved() does nothing until the
// fake is ready, and a step that jumps to another page is then reported as a change from the
// starting page.
void FakePdfViewerController::load() {
    layOutDocument(_params, _viewport.viewSize());
    _ready = true;
    _lastPage = _viewport.currentPage();
    for (auto& step : takeWaitingSteps()) step(*_document);
    if (_params.callbacks.onReady) _params.callbacks.onReady(*this);
    if (_params.callbacks.onDocumentChanged) _params.callbacks.onDocumentChanged(_document);
    buildViewerOverlay();
    // A full rebuild, since a step or callback above that moved the view has already built
    // overlays through moved().
    syncPageOverlays(true);
}

void FakePdfViewerController::failLoad(const CodedException& error) {
    markFailed();
    if (_params.callbacks.onLoadFailed) _params.callbacks.onLoadFailed(error);
}

// The view moves first, so onPageChanged comes before onInteractionUpdate and both see the new
// position.
void FakePdfViewerController::userScroll(QPointF delta) {
    _viewport.scrollBy(delta);
    moved();
    if (_params.callbacks.onInteractionUpdate) _params.callbacks.onInteractionUpdate();
}

// The zoom is held within the params' limits here, while zoomAround() passes its value on as
// given. With limits of 0.5 and 4, a zoom of 10 becomes 4.
void FakePdfViewerController::userZoom(double zoom, QPointF viewPoint) {
    _viewport.zoomAround(std::clamp(zoom, _params.minZoom, _params.maxZoom), viewPoint);
    moved();
    if (_params.callbacks.onInteractionUpdate) _params.callbacks.onInteractionUpdate();
}

void FakePdfViewerController::press(QPointF viewPoint) {
    if (_params.callbacks.onInteractionStart) _params.callbacks.onInteractionStart(viewPoint);
}

// The viewer overlay is built for one view size, so it is made anew. Before load() only the size
// is kept, and load() lays out with it.
void FakePdfViewerController::setViewSize(QSizeF size) {
    _viewport.setViewSize(size);
    moved();
    if (_ready) buildViewerOverlay();
}

void FakePdfViewerController::scrollTo(QPointF scroll) {
    _viewport.scrollTo(scroll);
    moved();
}

void FakePdfViewerController::setZoom(double zoom, QPointF documentCentre) {
    _viewport.setZoom(zoom, documentCentre);
    moved();
}

void FakePdfViewerController::zoomAround(double zoom, QPointF viewPoint) {
    _viewport.zoomAround(zoom, viewPoint);
    moved();
}

// The call is recorded even before load(), when moved() reports nothing.
void FakePdfViewerController::goToPage(int page, PdfPageAnchor anchor) {
    _goToCalls << qMakePair(page, anchor);
    _viewport.goToPage(page, anchor);
    moved();
}

// Requests made before load() are counted too, but build nothing, as load() builds all overlays
// itself.
void FakePdfViewerController::refreshOverlays() {
    ++_refreshCount;
    if (!_ready) return;
    buildViewerOverlay();
    syncPageOverlays(true);
}

QCoro::Task<QImage> FakePdfViewerController::thumbnail(int page, QSize box) {
    const PdfPageInfo* info = _document->page(page);
    if (!_ready || !info || box.isEmpty()) co_return QImage();
    // An A4 page in a 100 x 100 box gives 71 x 100 (595 * 100 / 842 = 70.7, rounded). The minimum
    // of 1 x 1 keeps a very narrow page from giving a null image.
    QImage image(info->size.scaled(QSizeF(box), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    co_return image;
}

// The reference points into the map and lasts only until that page's overlays are rebuilt or
// dropped; a page without overlays gets a shared empty list.
const QList<PdfPageOverlay>& FakePdfViewerController::pageOverlays(int page) const {
    static const QList<PdfPageOverlay> none;
    const auto it = _overlays.constFind(page);
    return it == _overlays.constEnd() ? none : *it;
}

// The overlay's rect is asked for on each call, then mapped from page to document to view
// coordinates.
QRectF FakePdfViewerController::overlayGeometry(int page, const PdfPageOverlay& overlay) const {
    const QRectF rect = overlay.rect ? overlay.rect() : QRectF();
    return _viewport.transformation().mapRect(documentRect(page, rect));
}

void FakePdfViewerController::paintPage(QPainter& painter, int page) {
    const PdfPageInfo* info = _document->page(page);
    if (!_ready || !info || !_params.callbacks.pagePaint) return;
    painter.save();
    // This replaces the painter's own transform instead of adding to it; save() and restore()
    // bring the old one back.
    painter.setTransform(_viewport.transformation());
    _params.callbacks.pagePaint(painter, pageRect(page), *info);
    painter.restore();
}

// Overlays are synced first, so onPageChanged finds those of the new page in place. `_lastPage` is
// updated before the callback, so a callback that moves the view again does not get the same
// change twice.
void FakePdfViewerController::moved() {
    if (!_ready) return;
    syncPageOverlays(false);
    const int page = _viewport.currentPage();
    if (page != _lastPage) {
        _lastPage = page;
        if (_params.callbacks.onPageChanged) _params.callbacks.onPageChanged(page);
    }
}

// Drops the overlays of pages out of view, or of all pages with `rebuild`, then builds those
// missing. When the view goes from pages 1-2 to 2-3, page 1's widgets are deleted, page 2's stay
// and page 3's are made.
void FakePdfViewerController::syncPageOverlays(bool rebuild) {
    const QList<int> visible = _viewport.visiblePages();
    for (auto it = _overlays.begin(); it != _overlays.end();) {
        if (rebuild || !visible.contains(it.key())) {
            for (const PdfPageOverlay& overlay : *it) delete overlay.widget;
            it = _overlays.erase(it);
        } else {
            ++it;
        }
    }
    if (!_params.callbacks.pageOverlays) return;
    for (int page : visible)
        if (!_overlays.contains(page)) {
            QList<PdfPageOverlay> overlays = _params.callbacks.pageOverlays(*_document->page(page));
            // The overlays given as makers are made at once here (the real viewer makes them in steps).
            for (PdfPageOverlay& overlay : overlays)
                if (!overlay.widget && overlay.make) overlay.widget = std::exchange(overlay.make, nullptr)();
            _overlays[page] = overlays;
        }
}

void FakePdfViewerController::buildViewerOverlay() {
    // The list is emptied before its widgets are deleted, so no dangling pointers remain when
    // there is no callback to refill it.
    qDeleteAll(std::exchange(_viewerOverlay, {}));
    if (_params.callbacks.viewerOverlay)
        _viewerOverlay = _params.callbacks.viewerOverlay(_viewport.viewSize());
}

std::shared_ptr<PdfViewerController> FakePdfViewerFactory::create(const QByteArray& data,
                                                                  PdfViewerParams params) {
    // The fake takes copies of `pages` and `viewSize`, so changing them later affects only fakes
    // made afterwards.
    auto fake = std::make_shared<FakePdfViewerController>(std::move(params), pages, viewSize);
    made << fake;
    bytes << data;
    if (loadAtOnce) {
        // The timer holds only a weak reference: a fake released before the event loop turns is
        // not kept alive or loaded.
        std::weak_ptr<FakePdfViewerController> weak = fake;
        QTimer::singleShot(0, [weak] {
            if (auto alive = weak.lock()) alive->load();
        });
    }
    return fake;
}

}  // namespace velmora::test
