// The part of a laid-out document a view shows: the zoom, the scroll position and the view size, and
// from them the transformation from document units to view pixels, the visible rectangle, the current
// page, zooming and going to a page. Pure geometry, shared by the viewer widget and its test fake.
//
// The scrollable content is the document plus a boundary margin (document units) on each side; when
// the content is narrower than the view the document is centred horizontally, as far as its boundary
// margin stays in view.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "core/pdf/pdf_page_layout.h"

namespace velmora {

// Where a page lands in the view when the viewer goes to it.
enum class PdfPageAnchor { top, center, bottom };

class PdfViewport {
public:
    // Zooms outside this range are taken as its nearest end (a zero or negative zoom has no view).
    static constexpr double kLowestZoom = 0.01;
    static constexpr double kHighestZoom = 100;

    void setLayout(PdfPageLayout layout, QMarginsF boundary = QMarginsF());
    const PdfPageLayout& layout() const { return _layout; }
    QMarginsF boundary() const { return _boundary; }

    // Keeps the scroll position, within the new limits.
    void setViewSize(QSizeF size);
    QSizeF viewSize() const { return _viewSize; }

    double zoom() const { return _zoom; }
    // The content point at the view's top-left corner, in view pixels.
    QPointF scroll() const { return _scroll; }
    // Document plus boundary, in view pixels.
    QSizeF contentSize() const;
    QPointF maxScroll() const;

    // Document units to view pixels.
    QTransform transformation() const;
    QPointF toDocument(QPointF viewPoint) const;
    // What the view shows, in document units.
    QRectF visibleRect() const;
    // The document point at the centre of the view.
    QPointF centerPosition() const;
    // The 1-based page's rectangle in view pixels; a null rectangle for a page that does not exist.
    QRectF pageRectInView(int page) const;
    // The zoom at which the document's width fills the view's width (1 without a view).
    double fitWidthZoom() const;

    // Sets the zoom and puts the document point at the centre of the view (as far as the scroll limits
    // allow).
    void setZoom(double zoom, QPointF documentCentre);
    // Sets the zoom keeping the document point under the view point where it is.
    void zoomAround(double zoom, QPointF viewPoint);
    void scrollTo(QPointF scroll);
    void scrollBy(QPointF delta) { scrollTo(_scroll + delta); }
    void goToPage(int page, PdfPageAnchor anchor = PdfPageAnchor::top);

    // The visible pages, in page order.
    QList<int> visiblePages() const;
    // The page that takes the largest part of the view (the first of equals); 0 without pages.
    int currentPage() const;

private:
    QPointF padding() const;
    static double saneZoom(double zoom);

    PdfPageLayout _layout;
    QMarginsF _boundary;
    QSizeF _viewSize;
    double _zoom = 1;
    QPointF _scroll;
};

}  // namespace velmora
