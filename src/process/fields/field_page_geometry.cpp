// The move and resize rules of a field over its page.
#include "process/fields/field_page_geometry.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <list>

namespace velmora::process {

// Turns a pointer drag into a new field rectangle and works out where the ink of a field is drawn
// inside its box. Rectangles and deltas are in view pixels while page sizes are in points, so the
// page checks bring in the zoom. Nothing is kept between calls: the caller passes the current
// rectangle and holds on to what comes back. The preview starts from the signed placement and
// departs from it only where the row of marks gets in the way.
FieldRect FieldPageGeometry::move(const FieldRect& r, double dx, double dy, double zoom, double pageWidth,
                                  double pageHeight) {
    FieldRect moved = r;
    const double nx = r.x + dx;
    const double ny = r.y + dy;
    // The axes are tested apart, so a field held at one edge still slides along it. A step over
    // the limit is dropped whole, not shortened: at zoom 1 on a page 800 high, a field 50 high at
    // y 745 dragged down by 10 stays at 745.
    if ((dy < 0 && ny > 2) || (dy > 0 && r.h + ny < pageHeight * zoom)) moved.y = ny;
    if (nx > 0 && (nx + r.w) / zoom < pageWidth) moved.x = nx;
    return moved;
}

std::optional<FieldRect> FieldPageGeometry::resize(FieldHandle handle, const FieldRect& r, double dx,
                                                   double dy, double zoom, double pageWidth,
                                                   double pageHeight, bool keep) {
    const double min = kMinSide * zoom;
    const double a = (dx + dy) / 2;
    FieldRect n = r;
    // Which edges the handle moves: those are checked against the page, with the values applied.
    bool left = false, top = false, right = false, bottom = false;
    switch (handle) {
        case FieldHandle::top:
            n.h = r.h - dy;
            n.y = r.y + dy;
            top = true;
            break;
        case FieldHandle::right:
            n.w = r.w + dx;
            right = true;
            break;
        case FieldHandle::bottom:
            n.h = r.h + dy;
            bottom = true;
            break;
        case FieldHandle::left:
            n.w = r.w - dx;
            n.x = r.x + dx;
            left = true;
            break;
        case FieldHandle::topLeft:
            if (keep) {
                // The origin moves by half of what each side loses, so the centre stays: dx 10 and
                // dy 6 give a = 8, and x 50 with w 100 becomes x 58 with w 84.
                n.h = r.h - 2 * a;
                n.w = r.w - 2 * a;
                n.x = r.x + a;
                n.y = r.y + a;
                // About the centre: the far edges move too.
                right = bottom = true;
            } else {
                // Each side changes by twice the drag and the origin moves by the same amount,
                // which leaves the bottom right corner in place.
                n.h = r.h - 2 * dy;
                n.w = r.w - 2 * dx;
                n.x = r.x + 2 * dx;
                n.y = r.y + 2 * dy;
            }
            left = top = true;
            break;
        case FieldHandle::topRight:
            if (keep) {
                // Outward is right and up at this corner, so dy counts with the opposite sign: dx
                // 10 and dy -6 give q = 8, and both sides grow by 16.
                const double q = (dx - dy) / 2;
                n.h = r.h + 2 * q;
                n.w = r.w + 2 * q;
                n.x = r.x - q;
                n.y = r.y - q;
                left = bottom = true;
            } else {
                n.h = r.h - 2 * dy;
                n.w = r.w + 2 * dx;
                n.y = r.y + 2 * dy;
            }
            top = right = true;
            break;
        case FieldHandle::bottomLeft:
            if (keep) {
                const double q = (dy - dx) / 2;
                n.h = r.h + 2 * q;
                n.w = r.w + 2 * q;
                n.x = r.x - q;
                right = true;
            } else {
                n.h = r.h + 2 * dy;
                n.w = r.w - 2 * dx;
                n.x = r.x + 2 * dx;
            }
            left = bottom = true;
            break;
        case FieldHandle::diagonal: {
            const double w = keep ? r.w + 2 * a : r.w + 2 * dx;
            // The height takes the ratio of the new width to the old: 200 x 100 dragged by 10 and
            // 30 has a = 20 and becomes 240 x 120.
            const double h = keep ? r.h * w / r.w : r.h + 2 * dy;
            if (h < min || w < min) return std::nullopt;
            // The width follows only while it stays inside the page; the height decides the rest.
            if ((r.x + w) / zoom < pageWidth) n.w = w;
            if ((r.y + h) / zoom > pageHeight) return std::nullopt;
            n.h = h;
            return n;
        }
    }
    if (n.h < min || n.w < min) return std::nullopt;
    if ((left && n.x < 1) || (top && n.y < 1)) return std::nullopt;
    if ((right && (n.x + n.w) / zoom > pageWidth) || (bottom && (n.y + n.h) / zoom > pageHeight))
        return std::nullopt;
    // Takes effect only below zoom 1/6, where the scaled minimum is under 5 pixels: at zoom 0.1 a
    // side of 4 passes the minimum of 3 and is raised to 5.
    n.w = std::max(n.w, 5.0);
    n.h = std::max(n.h, 5.0);
    return n;
}

QRectF FieldPageGeometry::appearanceRect(const QRectF& box, const QSizeF& ink) {
    if (ink.isEmpty() || box.isEmpty()) return box;
    // A thin margin keeps the ink off the field's edges.
    const double margin = kInkMargin * std::min(box.width(), box.height());
    const QRectF room = box.adjusted(margin, margin, -margin, -margin);
    // A 200 x 50 box has a margin of 2 and room for 196 x 46; square ink becomes 46 x 46 and
    // starts 77 from the box's left edge.
    const QSizeF fitted = ink.scaled(room.size(), Qt::KeepAspectRatio);
    return {room.left() + (room.width() - fitted.width()) / 2,
            room.top() + (room.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

QRectF FieldPageGeometry::previewRect(const QRectF& box, const QSizeF& ink, bool marksShown) {
    // The marks are 15 high, one below the box's top edge; the lock may stand beside the mandatory mark.
    constexpr double kMarksRow = 17;
    constexpr double kMarksWidth = 36;
    const QRectF signedAt = appearanceRect(box, ink);
    const QRectF marks(box.left(), box.top(), kMarksWidth, kMarksRow);
    if (!marksShown || box.height() <= 2 * kMarksRow || !signedAt.intersects(marks)) return signedAt;
    // Down just below the marks, when the box has the room; else into the part of the box below them.
    QRectF below = box;
    below.setTop(box.top() + kMarksRow);
    // Ink of 400 x 40 in a 200 x 50 box is drawn 19.6 high at 15.2 from the top, under the marks;
    // 17 + 19.6 fits in 50, so it only moves down by 1.8.
    if (below.top() + signedAt.height() <= box.bottom())
        return signedAt.translated(0, below.top() - signedAt.top());
    return appearanceRect(below, ink);
}

QString FieldPageGeometry::nextPresetKey(const QString& key) {
    static const QStringList ring{"def-a", "def-b", "def-c", "def-d", "def-e"};
    const int at = ring.indexOf(key);
    return at >= 0 && at < ring.size() - 1 ? ring[at + 1] : ring.front();
}

}  // namespace velmora::process
