// The gestures of a field over its page, as plain rules over its painted rectangle (view pixels of the
// page at the zoom, origin at the page's top-left corner): a move by the pointer's delta, a resize by one
// of the eight handles, whether the small marks fit, and the ring of appearance presets a field cycles
// through. A proposal that breaks a rule is refused and the field keeps its last rectangle.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace velmora::process {

struct FieldRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const FieldRect&) const = default;
};

enum class FieldHandle { top, right, bottom, left, topLeft, topRight, bottomLeft, diagonal };

class FieldPageGeometry {
public:
    // The smallest side, in points: 30 view pixels at zoom 1.
    static constexpr double kMinSide = 30;

    // The rectangle after a move by (dx, dy); each direction applies on its own and stops at the page's
    // edges. The page size is in points.
    static FieldRect move(const FieldRect& r, double dx, double dy, double zoom, double pageWidth,
                          double pageHeight);
    // The rectangle after a drag of the handle by (dx, dy), or none when the proposal is refused (a side
    // below the minimum, an origin below 1 or a moved edge past the page). With `keep` the corner handles
    // keep the proportions.
    static std::optional<FieldRect> resize(FieldHandle handle, const FieldRect& r, double dx, double dy,
                                           double zoom, double pageWidth, double pageHeight, bool keep);
    // The mandatory and lock marks show only on a field larger than 40 x 20.
    static bool marksFit(double w, double h) { return w > 40 && h > 20; }
    // Where the ink of a field's appearance goes in the field's box as the signed field places it: as
    // large as fits with its proportions kept, centred, a margin of `kInkMargin` times the box's smaller
    // side from its edges.
    static constexpr double kInkMargin = 0.04;
    static QRectF appearanceRect(const QRectF& box, const QSizeF& ink);
    // Where the preview shows the ink in the field's box: where the signed field places it, unless the
    // row of the marks (when they show) would cover it; then moved down just below that row, and made
    // smaller only when it does not fit there.
    static QRectF previewRect(const QRectF& box, const QSizeF& ink, bool marksShown);
    // The preset after `key` in the ring "def-a" to "def-e"; any other key starts it again at "def-a".
    static QString nextPresetKey(const QString& key);
};

}  // namespace velmora::process
