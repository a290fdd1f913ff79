/*
 * Turns a window width, a layout key and the empty flag into rectangles for the workspace page's
 * layers. The width and key pick an arrangement, layers() lists that arrangement's insets from the
 * bottom of the stack upwards, and place() resolves one layer's insets against the window and the
 * layer's own size. Nothing is stored between calls, so a change of window height, footer height
 * or empty flag needs the insets computed again.
 */
#include "workspace_model/layout/omni_layout.h"

#include <algorithm>

namespace velmora::standalone::omni_layout {

namespace {

// Differs from 0: an inset of 0 pins the side to the window edge, while this one leaves it
// unpinned so that span() uses the layer's own size.
constexpr std::nullopt_t kFree = std::nullopt;

// One axis: the start and the length from the two distances and the layer's own length.
std::pair<int, int> span(std::optional<int> start, std::optional<int> end, int total, int own) {
    // Pinned on both sides, the own length is ignored: 202 and 202 in a total of 1000 give start
    // 202, length 596. Insets larger than the total give length 0, not a negative one.
    if (start && end) return {*start, std::max(0, total - *start - *end)};
    if (start) return {*start, own};
    // Measured back from the far edge: end 0 and own 60 in 1000 start at 940. An own length above
    // the room left gives a negative start.
    if (end) return {total - *end - own, own};
    return {0, own};
}

}  // namespace

OmniArrangement arrangementFor(int windowWidth, const QString& layoutKey) {
    // The width is tested before the key: 575 is small even for "onlyleft", 576 is not. Keys match
    // exactly, including case.
    if (windowWidth < kSmallWidthBound) return OmniArrangement::smallOmni;
    if (layoutKey == QLatin1String("onlyleft")) return OmniArrangement::largeOmniOnlyLeft;
    if (layoutKey == QLatin1String("onlyright")) return OmniArrangement::largeOmniOnlyRight;
    return OmniArrangement::largeDefault;
}

std::vector<OmniPlacedLayer> layers(OmniArrangement arrangement, bool empty, int windowHeight,
                                    int footerHeight) {
    using L = OmniLayer;
    // The wide footer is pinned by its top, so it depends on windowHeight: 800 puts it at 780. The
    // body's bottom inset of 22 ends it at 778, 2 pixels above.
    const int footerTop = windowHeight - kWideFooterHeight;
    const int side = empty ? 20 : 202;
    const OmniPlacedLayer header{L::headerBar, {0, 0, 0, kFree}};
    const OmniPlacedLayer footer{L::footerBar, {0, footerTop, 0, kFree}};
    const OmniPlacedLayer menuStatic{L::menuStatic, {17, 44, kFree, kFree}};
    const OmniPlacedLayer overlays{L::overlays, {0, 0, 0, 0}};
    switch (arrangement) {
        case OmniArrangement::largeDefault: {
            const int barTop = empty ? 80 : 81;
            return {header,
                    {L::topBar, {0, 40, 0, kFree}},
                    {L::leftBar, {0, barTop, kFree, kFree}},
                    {L::rightBar, {kFree, barTop, 0, kFree}},
                    footer,
                    {L::body, {side, 82, side, 22}},
                    menuStatic,
                    overlays,
                    {L::loadingCenter, {202, 82, 202, 22}}};
        }
        case OmniArrangement::largeOmniOnlyLeft:
            return {header,
                    {L::topBar, {empty ? 20 : 200, 40, 0, kFree}},
                    {L::onlyLeftBar, {0, 40, kFree, kFree}},
                    footer,
                    {L::body, {side, 82, empty ? 0 : 2, 22}},
                    menuStatic,
                    overlays,
                    {L::loadingCenter, {202, 82, 2, 21}}};
        case OmniArrangement::largeOmniOnlyRight:
            return {header,
                    {L::topBar, {0, 40, empty ? 0 : 200, kFree}},
                    {L::onlyRightBar, {kFree, 40, 0, kFree}},
                    footer,
                    {L::body, {empty ? 0 : 2, 82, side, 22}},
                    menuStatic,
                    overlays,
                    {L::loadingCenter, {2, 82, 202, 22}}};
        // The footer hangs from the bottom edge at its own height, so footerHeight must equal that
        // height for the body to end where it begins. windowHeight and empty play no part here.
        case OmniArrangement::smallOmni:
            // No top bar, side bars or tour picture: the header carries the toolbar, the footer the lists.
            // The overlays stand above the footer, so that its open sheet never hides a card's buttons
            // (an overlay that draws nothing is hidden and leaves the footer its input).
            return {header,
                    {L::body, {0, 50, 0, footerHeight}},
                    {L::footerBar, {0, kFree, 0, 0}},
                    overlays,
                    {L::loadingCenter, {0, 82, 0, footerHeight}}};
    }
    return {};
}

std::optional<OmniInsets> insetsOf(OmniArrangement arrangement, OmniLayer layer, bool empty, int windowHeight,
                                   int footerHeight) {
    // Builds the whole list and takes the first match; no arrangement lists a layer twice.
    for (const OmniPlacedLayer& placed : layers(arrangement, empty, windowHeight, footerHeight))
        if (placed.layer == layer) return placed.insets;
    return std::nullopt;
}

QRect place(const OmniInsets& insets, QSize window, QSize own) {
    const auto [x, w] = span(insets.left, insets.right, window.width(), own.width());
    const auto [y, h] = span(insets.top, insets.bottom, window.height(), own.height());
    return QRect(x, y, w, h);
}

}  // namespace velmora::standalone::omni_layout
