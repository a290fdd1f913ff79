// Where the pages of a document lie in document units (points at zoom 1): stacked top to bottom,
// `margin` apart and around, each centred in a document as wide as the widest page plus twice the
// margin plus an extra width. Pure geometry, shared by the viewer widget and its test fake.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace velmora {

class PdfPageLayout {
public:
    PdfPageLayout() = default;
    // Page sizes in points as shown, first page first.
    PdfPageLayout(const QList<QSizeF>& pageSizes, double margin, double extraWidth);

    int pageCount() const { return int(_rects.size()); }
    double margin() const { return _margin; }
    QSizeF documentSize() const { return _size; }
    // The 1-based page's rectangle in document units; a null rectangle for a page that does not exist.
    QRectF pageRect(int page) const;
    // The same rectangle in view units at a zoom (document units times the zoom).
    QRectF pageRect(int page, double zoom) const;
    // The page whose rectangle holds the document point, 0 for none (between or beside the pages).
    int pageAt(QPointF documentPoint) const;
    // The pages whose rectangles meet the document rectangle, in page order.
    QList<int> pagesIn(const QRectF& documentRect) const;

private:
    QList<QRectF> _rects;
    double _margin = 0;
    QSizeF _size;
};

}  // namespace velmora
