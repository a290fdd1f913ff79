// Layers, resizing and moving of a signature field control, in screen pixels at the viewer's zoom.
#include "workspace_model/layout/field_geometry.h"

#include <algorithm>

namespace velmora::standalone::field_geometry {

namespace {

bool bigEnough(double size, double z) {
    return size >= kMinSizePerZoom * z;
}

QSizeF pageSize(const QList<QSizeF>& pages, int page) {
    return page >= 1 && page <= pages.size() ? pages[page - 1] : QSizeF();
}

// The left of a box of `width` kept within a page `pageWidth` pixels wide (at least 1).
double leftWithin(double left, double width, double pageWidth) {
    return std::max(1.0, std::min(left, pageWidth - width));
}

}  // namespace

double atLeastApplied(double value) {
    return value > kMinAppliedSize ? value : kMinAppliedSize;
}

QList<FieldLayer> toSignLayers(const FieldBox& field, bool selected, bool scale) {
    const double l = field.left;
    const double t = field.top;
    const double w = field.width;
    const double h = std::max(field.height, kMinDrawnHeight);
    QList<FieldLayer> layers;
    layers << FieldLayer{0, QRectF(l, t, w, h), Qt::ArrowCursor};
    if (selected && h > kHandlesMinHeight && !scale) {
        layers << FieldLayer{1, QRectF(l - 15, t - 15, 20, 20), Qt::ArrowCursor}
               << FieldLayer{2, QRectF(l + 10, t - 15, w - 20, 20), Qt::SizeVerCursor}
               << FieldLayer{3, QRectF(l + w - 5, t - 15, 20, 20), Qt::ArrowCursor}
               << FieldLayer{4, QRectF(l + w - 5, t + 10, 20, h - 20), Qt::SizeHorCursor}
               << FieldLayer{5, QRectF(l + 10, t + h - 5, w - 20, 20), Qt::SizeVerCursor}
               << FieldLayer{6, QRectF(l - 15, t + h - 10, 20, 20), Qt::ArrowCursor}
               << FieldLayer{7, QRectF(l - 15, t + 10, 20, h - 25), Qt::SizeHorCursor};
    }
    layers << FieldLayer{8, QRectF(l + 5, t + 5, w - 20, h - 10), Qt::PointingHandCursor};
    if (selected) layers << FieldLayer{9, QRectF(l + w - 1, t + h - 34, 20, 20), Qt::ArrowCursor};
    return layers;
}

bool needsPageSize(FieldHandle handle) {
    switch (handle) {
        case FieldHandle::topRight:
        case FieldHandle::right:
        case FieldHandle::bottom:
        case FieldHandle::bottomLeft:
            return true;
        default:
            return false;
    }
}

std::optional<FieldBox> resize(FieldHandle handle, const FieldBox& box, double dx, double dy, double z,
                               const QSizeF& page) {
    FieldBox next = box;
    // Candidate sizes (checked against 10 x z) and the edges this handle moves.
    double candidateWidth = box.width;
    double candidateHeight = box.height;
    bool movesLeft = false, movesTop = false, movesRight = false, movesBottom = false;
    switch (handle) {
        case FieldHandle::topLeft:
            candidateHeight = box.height - 2 * dy;
            candidateWidth = box.width - 2 * dx;
            next.top = box.top + 2 * dy;
            next.left = box.left + 2 * dx;
            movesLeft = movesTop = true;
            break;
        case FieldHandle::top:
            candidateHeight = box.height - dy;
            next.top = box.top + dy;
            movesTop = true;
            break;
        case FieldHandle::topRight:
            candidateHeight = box.height - 2 * dy;
            candidateWidth = box.width + 2 * dx;
            next.top = box.top + 2 * dy;
            movesTop = movesRight = true;
            break;
        case FieldHandle::right:
            candidateWidth = box.width + dx;
            movesRight = true;
            break;
        case FieldHandle::bottom:
            candidateHeight = box.height + dy;
            movesBottom = true;
            break;
        case FieldHandle::bottomLeft:
            candidateHeight = box.height + 2 * dy;
            candidateWidth = box.width - 2 * dx;
            next.left = box.left + 2 * dx;
            movesLeft = movesBottom = true;
            break;
        case FieldHandle::left:
            candidateWidth = box.width - dx;
            next.left = box.left + dx;
            movesLeft = true;
            break;
    }
    const bool changesWidth = movesLeft || movesRight;
    const bool changesHeight = movesTop || movesBottom;
    if (changesWidth && !bigEnough(candidateWidth, z)) return std::nullopt;
    if (changesHeight && !bigEnough(candidateHeight, z)) return std::nullopt;
    if (changesWidth) next.width = atLeastApplied(candidateWidth);
    if (changesHeight) next.height = atLeastApplied(candidateHeight);
    if (movesLeft && next.left < 1) return std::nullopt;
    if (movesTop && next.top < 1) return std::nullopt;
    if (movesRight && (next.left + next.width) / z > page.width()) return std::nullopt;
    if (movesBottom && (next.top + next.height) / z > page.height()) return std::nullopt;
    return next;
}

std::optional<FieldBox> resizeByGrip(const FieldBox& box, double dx, double dy, double z, const QSizeF& page,
                                     bool keepRatio) {
    double candidateWidth, candidateHeight;
    if (keepRatio) {
        candidateWidth = box.width + (dx + dy);
        candidateHeight = box.width > 0 ? box.height * candidateWidth / box.width : box.height;
    } else {
        candidateWidth = box.width + 2 * dx;
        candidateHeight = box.height + 2 * dy;
    }
    if (!bigEnough(candidateHeight, z) || !bigEnough(candidateWidth, z)) return std::nullopt;
    FieldBox next = box;
    next.width = atLeastApplied(candidateWidth);
    next.height = atLeastApplied(candidateHeight);
    if (!((next.left + next.width) / z < page.width())) return std::nullopt;
    if ((next.top + next.height) / z > page.height()) return std::nullopt;
    return next;
}

MoveResult move(const MoveInput& in) {
    MoveResult out;
    out.box = in.box;
    out.page = in.page;
    const double z = in.z;
    const QSizeF here = pageSize(in.pages, in.page);
    if (here.isEmpty()) return out;
    const double height = in.box.height;

    // Where the field's top would be had no edge held it back; a turn of the pointer drops what was held.
    double carry = in.carry;
    if ((carry > 0 && in.dy < 0) || (carry < 0 && in.dy > 0)) carry = 0;
    const double wanted = in.box.top + carry + in.dy;

    if (in.dy < 0 && wanted < in.upThreshold && in.page > 1) {
        const QSizeF previous = pageSize(in.pages, in.page - 1);
        out.page = in.page - 1;
        out.pageChanged = true;
        out.box.top = std::max(1.0, previous.height() * z - height);
    } else if (in.page < in.pages.size() && wanted > here.height() * z) {
        const QSizeF next = pageSize(in.pages, in.page + 1);
        out.page = in.page + 1;
        out.pageChanged = true;
        out.box.top = std::max(1.0, std::min(kTopOnNextPage, next.height() * z - height));
    } else {
        const double lowest = std::max(0.0, here.height() * z - height);
        out.box.top = std::clamp(wanted, 0.0, lowest);
        out.carry = wanted - out.box.top;
    }

    const double pageWidth = pageSize(in.pages, out.page).width() * z;
    const double newLeft = in.box.left + in.dx;
    if (newLeft > 0 && newLeft + in.box.width < pageWidth) out.box.left = newLeft;
    // A narrower page than the one left.
    if (out.pageChanged && out.box.left + in.box.width > pageWidth)
        out.box.left = leftWithin(out.box.left, in.box.width, pageWidth);
    return out;
}

}  // namespace velmora::standalone::field_geometry
