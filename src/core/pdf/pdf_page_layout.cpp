// Page rectangles of a stacked, centred page layout.
#include "core/pdf/pdf_page_layout.h"

#include <algorithm>

namespace velmora {

// Pages 100 and 60 wide, both 50 high, with margin 10 and no extra width give a document 120 wide;
// they start at x 10 and 30, y 10 and 70, and the height is 130.
PdfPageLayout::PdfPageLayout(const QList<QSizeF>& pageSizes, double margin, double extraWidth)
    : _margin(margin) {
    double widest = 0;
    for (const QSizeF& size : pageSizes) widest = std::max(widest, size.width());
    const double width = widest + 2 * margin + extraWidth;
    double y = margin;
    _rects.reserve(pageSizes.size());
    for (const QSizeF& size : pageSizes) {
        _rects << QRectF((width - size.width()) / 2, y, size.width(), size.height());
        y += size.height() + margin;
    }
    // After the last page y already includes the bottom margin; without pages it holds only the
    // top one, hence the separate case.
    _size = QSizeF(width, pageSizes.isEmpty() ? 2 * margin : y);
}

QRectF PdfPageLayout::pageRect(int page) const {
    return page >= 1 && page <= _rects.size() ? _rects[page - 1] : QRectF();
}

QRectF PdfPageLayout::pageRect(int page, double zoom) const {
    const QRectF r = pageRect(page);
    return QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom);
}

int PdfPageLayout::pageAt(QPointF point) const {
    // The first page whose bottom is not above the point; the pages are in vertical order.
    const auto it = std::lower_bound(_rects.begin(), _rects.end(), point.y(),
                                     [](const QRectF& r, double y) { return r.bottom() < y; });
    // In a gap the search finds the page below, so the top must still be checked. Edges count as
    // inside; where two pages touch, the upper one wins.
    if (it == _rects.end()) return 0;
    const QRectF& r = *it;
    const bool inside =
        point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom();
    return inside ? int(it - _rects.begin()) + 1 : 0;
}

QList<int> PdfPageLayout::pagesIn(const QRectF& area) const {
    QList<int> pages;
    if (area.isEmpty()) return pages;
    // Unlike in pageAt, a page whose bottom only touches the area's top is skipped.
    auto it = std::lower_bound(_rects.begin(), _rects.end(), area.top(),
                               [](const QRectF& r, double y) { return r.bottom() <= y; });
    for (; it != _rects.end() && it->top() < area.bottom(); ++it)
        if (it->intersects(area)) pages << int(it - _rects.begin()) + 1;
    return pages;
}

}  // namespace velmora
