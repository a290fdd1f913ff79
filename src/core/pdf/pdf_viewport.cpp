// Zoom, scroll and page geometry of a view over a laid-out document.
#include "core/pdf/pdf_viewport.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// Keeps a zoom, a scroll offset and a view size over a page layout, and computes the mapping
// between document units and view pixels from them at each call. Changes to layout, view size or
// zoom are stored first and then passed through scrollTo, which clamps the offset against the
// limits those new values give. The limits and the horizontal centring both rest on contentSize,
// so an axis either scrolls or has an offset of 0.
void PdfViewport::setLayout(PdfPageLayout layout, QMarginsF boundary) {
    _layout = std::move(layout);
    _boundary = boundary;
    scrollTo(_scroll);
}

void PdfViewport::setViewSize(QSizeF size) {
    // A negative side becomes 0, so the limits and the centring never work with a negative view.
    _viewSize = size.expandedTo(QSizeF(0, 0));
    scrollTo(_scroll);
}

QSizeF PdfViewport::contentSize() const {
    const QSizeF doc = _layout.documentSize();
    return QSizeF((doc.width() + _boundary.left() + _boundary.right()) * _zoom,
                  (doc.height() + _boundary.top() + _boundary.bottom()) * _zoom);
}

QPointF PdfViewport::maxScroll() const {
    const QSizeF content = contentSize();
    return QPointF(std::max(0.0, content.width() - _viewSize.width()),
                   std::max(0.0, content.height() - _viewSize.height()));
}

QPointF PdfViewport::padding() const {
    if (contentSize().width() > _viewSize.width()) return QPointF(0, 0);
    // The content fits across: the document itself is centred, not the document with its boundary, so
    // an uneven boundary does not push the pages off the middle. Where the view is too narrow for that,
    // the document moves no further than keeps its boundary in view; at the width where scrolling
    // starts this meets the scrolled layout's position, so the pages never jump while the view resizes.
    const double free = _viewSize.width() - _layout.documentSize().width() * _zoom;
    // With zoom 1, a view 800 wide, a document of 700 and boundaries of 20 left and 60 right, free
    // is 100: centring asks for 50, the right boundary allows 40, so left is 40 and the padding
    // returned is 20.
    const double left =
        std::max(_boundary.left() * _zoom, std::min(free / 2, free - _boundary.right() * _zoom));
    return QPointF(left - _boundary.left() * _zoom, 0);
}

QTransform PdfViewport::transformation() const {
    const QPointF pad = padding();
    return QTransform(_zoom, 0, 0, _zoom, _boundary.left() * _zoom + pad.x() - _scroll.x(),
                      _boundary.top() * _zoom + pad.y() - _scroll.y());
}

QPointF PdfViewport::toDocument(QPointF viewPoint) const {
    const QPointF pad = padding();
    return QPointF((viewPoint.x() + _scroll.x() - pad.x()) / _zoom - _boundary.left(),
                   (viewPoint.y() + _scroll.y() - pad.y()) / _zoom - _boundary.top());
}

QRectF PdfViewport::visibleRect() const {
    return QRectF(toDocument(QPointF(0, 0)), _viewSize / _zoom);
}

QPointF PdfViewport::centerPosition() const {
    return toDocument(QPointF(_viewSize.width() / 2, _viewSize.height() / 2));
}

QRectF PdfViewport::pageRectInView(int page) const {
    const QRectF rect = _layout.pageRect(page);
    return rect.isNull() ? QRectF() : transformation().mapRect(rect);
}

double PdfViewport::fitWidthZoom() const {
    const double width = _layout.documentSize().width() + _boundary.left() + _boundary.right();
    if (_viewSize.width() <= 0 || width <= 0) return 1;
    return saneZoom(_viewSize.width() / width);
}

double PdfViewport::saneZoom(double zoom) {
    // This test comes before the clamp because std::clamp would let a NaN through; an infinite
    // zoom also gives 1, not the highest zoom.
    if (!std::isfinite(zoom)) return 1;
    return std::clamp(zoom, kLowestZoom, kHighestZoom);
}

void PdfViewport::setZoom(double zoom, QPointF documentCentre) {
    // The zoom is set before padding() and scrollTo() run, since both read it.
    _zoom = saneZoom(zoom);
    const QPointF pad = padding();
    scrollTo(QPointF((documentCentre.x() + _boundary.left()) * _zoom + pad.x() - _viewSize.width() / 2,
                     (documentCentre.y() + _boundary.top()) * _zoom + pad.y() - _viewSize.height() / 2));
}

void PdfViewport::zoomAround(double zoom, QPointF viewPoint) {
    // The point is read while the old zoom and scroll still hold. Without boundary or padding,
    // scroll 100 and view x 50 give point 150; at zoom 2 the new scroll is 150 * 2 - 50 = 250.
    const QPointF point = toDocument(viewPoint);
    _zoom = saneZoom(zoom);
    const QPointF pad = padding();
    scrollTo(QPointF((point.x() + _boundary.left()) * _zoom + pad.x() - viewPoint.x(),
                     (point.y() + _boundary.top()) * _zoom + pad.y() - viewPoint.y()));
}

void PdfViewport::scrollTo(QPointF scroll) {
    const QPointF most = maxScroll();
    // A coordinate that is not finite becomes 0; maxScroll never goes below 0, so the clamp's
    // bounds stay in order.
    const auto limit = [](double v, double hi) { return std::isfinite(v) ? std::clamp(v, 0.0, hi) : 0.0; };
    _scroll = QPointF(limit(scroll.x(), most.x()), limit(scroll.y(), most.y()));
}

void PdfViewport::goToPage(int page, PdfPageAnchor anchor) {
    const QRectF rect = _layout.pageRect(page);
    if (rect.isNull()) return;
    // No padding is added because its vertical part is always 0. The horizontal scroll is kept,
    // and scrollTo may stop short of the anchor near the document's ends.
    const double top = (rect.top() + _boundary.top()) * _zoom;
    const double height = rect.height() * _zoom;
    double y = top;
    if (anchor == PdfPageAnchor::center) y = top + height / 2 - _viewSize.height() / 2;
    if (anchor == PdfPageAnchor::bottom) y = top + height - _viewSize.height();
    scrollTo(QPointF(_scroll.x(), y));
}

QList<int> PdfViewport::visiblePages() const {
    return _layout.pagesIn(visibleRect());
}

int PdfViewport::currentPage() const {
    const QRectF visible = visibleRect();
    int best = 0;
    // Starting below 0 lets a page with a shown area of 0 still be chosen.
    double bestArea = -1;
    for (int page : _layout.pagesIn(visible)) {
        const QRectF shown = _layout.pageRect(page).intersected(visible);
        const double area = shown.width() * shown.height();
        if (area > bestArea) {
            best = page;
            bestArea = area;
        }
    }
    if (best == 0 && _layout.pageCount() > 0) {
        // Nothing of a page in view (a gap between pages, or beyond the ends): the nearest page.
        const double y = visible.center().y();
        double nearest = -1;
        for (int page = 1; page <= _layout.pageCount(); ++page) {
            const QRectF r = _layout.pageRect(page);
            // Only the vertical distance counts, 0 within the page's height. With y at 806 between
            // a page ending at 800 and one starting at 808, the distances are 6 and 2, so the
            // second wins; a tie keeps the earlier page.
            const double distance = y < r.top() ? r.top() - y : (y > r.bottom() ? y - r.bottom() : 0);
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                best = page;
            }
        }
    }
    return best;
}

}  // namespace velmora
