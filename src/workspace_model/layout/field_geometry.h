// The geometry of a signature field control as pure functions: the layers of the to-sign look, the seven
// resize handles and the resize grip, and the move of a field (also to the previous or next page). All
// values are screen pixels at the viewer's zoom z, measured from the top-left corner of the field's page;
// page sizes are in page units (points of the page as shown). The control only routes its pointer
// reports here and stores what comes back (divided by z) in the field's position.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <Qt>
#include <optional>

namespace velmora::standalone {

// A field's rectangle on screen.
struct FieldBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    QRectF rect() const { return QRectF(left, top, width, height); }
    bool operator==(const FieldBox&) const = default;
};

// The seven handles, numbered as the layers that draw them.
enum class FieldHandle {
    topLeft = 1,
    top = 2,
    topRight = 3,
    right = 4,
    bottom = 5,
    bottomLeft = 6,
    left = 7
};

// One layer of the to-sign look: its number (0 the field box, 1-7 the handles, 8 the centre area, 9 the
// resize grip), where it stands and the cursor shown over it.
struct FieldLayer {
    int index = 0;
    QRectF rect;
    Qt::CursorShape cursor = Qt::ArrowCursor;
};

namespace field_geometry {

// The smallest field, in pixels per unit of zoom: a resize to less than 10 x z is refused.
constexpr double kMinSizePerZoom = 10;
// Applied sizes never fall below this.
constexpr double kMinAppliedSize = 5;
// A field is drawn at least this high.
constexpr double kMinDrawnHeight = 10;
// Handles show only on a selected field higher than this.
constexpr double kHandlesMinHeight = 25;
// The up-threshold of a move: with the centre area's tooltip a field leaves its page upwards when its top
// would go above -3, without it above 20.
constexpr double kUpThresholdWithTooltip = -3;
constexpr double kUpThresholdPlain = 20;
// The top of a field moved down onto the next page.
constexpr double kTopOnNextPage = 25;

// The value when above 5, else 5.
double atLeastApplied(double value);

// The layers of the to-sign look, bottom first: the field box (drawn at least 10 high), the seven
// handles when the field is selected, higher than 25 and not scaled, the centre area, and the grip when
// selected. Absent layers are left out.
QList<FieldLayer> toSignLayers(const FieldBox& box, bool selected, bool scale);

// True for the handles that check the page's right or bottom edge (3 to 6).
bool needsPageSize(FieldHandle handle);

// A drag of (dx, dy) on a handle: the new box, or none when a check refuses it (a size below 10 x z, an
// edge the handle moves past the page, or a left or top below 1). The corner handles move their corner
// by twice the pointer's movement; every check is made on the values applied.
std::optional<FieldBox> resize(FieldHandle handle, const FieldBox& box, double dx, double dy, double z,
                               const QSizeF& page);

// A drag of the grip at the bottom-right corner: with `keepRatio` the width changes by dx + dy and the
// height in the same proportion, else both by twice the movement. Width and height are applied together
// and only when every check passes.
std::optional<FieldBox> resizeByGrip(const FieldBox& box, double dx, double dy, double z, const QSizeF& page,
                                     bool keepRatio);

// A move of the field by one pointer report.
struct MoveInput {
    FieldBox box;
    double dx = 0;
    double dy = 0;
    double z = 1;
    // 1-based page of the field, and the sizes of every page of the document (index page - 1).
    int page = 1;
    QList<QSizeF> pages;
    // kUpThresholdWithTooltip or kUpThresholdPlain.
    double upThreshold = kUpThresholdPlain;
    // The vertical movement the page's edge held back so far in this drag (see MoveResult::carry).
    double carry = 0;
};

struct MoveResult {
    FieldBox box;
    int page = 1;
    // The pointer's vertical movement held back at a page edge: the field stops at the edge, and goes on
    // to the next or previous page once the pointer has passed as far as the field's top would have. It
    // is dropped when the pointer turns back and at a page change.
    double carry = 0;
    bool pageChanged = false;
};

// The field follows the pointer within its page. Up and out (dy < 0 and the top would pass the
// up-threshold): to the previous page, its bottom at that page's bottom (top at least 1); on the first
// page it stops at the top edge. Down past the page's height: to the next page with top 25 (less when
// the field would not fit); on the last page it stops at the bottom edge. Sideways it moves only while
// it stays on the page (left above 0, right edge within the page's width). A field always lands wholly
// inside its page when the page can hold it.
MoveResult move(const MoveInput& input);

}  // namespace field_geometry
}  // namespace velmora::standalone
