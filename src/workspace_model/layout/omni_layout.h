// Where the workspace page puts its components: the arrangement chosen from the window width and the
// layout key, and each layer's distances from the window edges in that arrangement. No widgets here: the
// page places its widgets with these figures, and tests check them as a table.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace velmora::standalone {

enum class OmniArrangement { smallOmni, largeDefault, largeOmniOnlyLeft, largeOmniOnlyRight };

enum class OmniLayer {
    headerBar,
    topBar,
    leftBar,
    rightBar,
    onlyLeftBar,
    onlyRightBar,
    footerBar,
    body,
    menuStatic,
    overlays,
    loadingCenter,
};

// Distances from the window's edges; a side without one is free, and the layer takes its own size there.
struct OmniInsets {
    std::optional<int> left, top, right, bottom;
    bool operator==(const OmniInsets&) const = default;
};

struct OmniPlacedLayer {
    OmniLayer layer;
    OmniInsets insets;
};

namespace omni_layout {

// Windows narrower than this draw the small arrangement.
constexpr int kSmallWidthBound = 576;
// The footer on wide windows: a strip this high at the bottom.
constexpr int kWideFooterHeight = 20;
// The small footer closed, and its sheet.
constexpr int kFooterClosedHeight = 56;
constexpr int kFooterSheetHeight = 300;

// "onlyleft" and "onlyright" draw one side bar; every other key draws both. Below 576 pixels the small
// arrangement whatever the key.
OmniArrangement arrangementFor(int windowWidth, const QString& layoutKey);

// The layers of an arrangement, bottom first. `empty`: no document besides the placeholder.
// `windowHeight` places the wide footer strip; `footerHeight` is the small footer's current height (56
// closed, 356 with its sheet open) and is the bottom margin of the small arrangement's body and loading box.
std::vector<OmniPlacedLayer> layers(OmniArrangement arrangement, bool empty, int windowHeight,
                                    int footerHeight = kFooterClosedHeight);

// The insets of one layer; none when the arrangement does not have it.
std::optional<OmniInsets> insetsOf(OmniArrangement arrangement, OmniLayer layer, bool empty, int windowHeight,
                                   int footerHeight = kFooterClosedHeight);

// The rectangle of a layer in a window of `window` size; a free side takes `own` (the layer's own width
// or height) from the fixed side, or from 0 when both sides are free.
QRect place(const OmniInsets& insets, QSize window, QSize own);

}  // namespace omni_layout

}  // namespace velmora::standalone
