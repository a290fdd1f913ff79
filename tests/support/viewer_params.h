// The settings the two interfaces' document services give their PDF viewers, for tests that drive a
// viewer on its own.
#pragma once

#include <QColor>
#include <QMarginsF>
#include <QSizeF>

#include "core/pdf/pdf_viewer_params.h"

namespace velmora::test {

// The process interface's: room for the field list on the left, no look-ahead.
inline PdfViewerParams processViewerParams() {
    PdfViewerParams params;
    params.sourceName = QStringLiteral("test.pdf");
    params.extraWidth = 100;
    params.boundaryMargin = QMarginsF(140, 0, 0, 0);
    params.verticalThumb = PdfScrollThumb{QSizeF(40, 25), 2, QColor::fromRgba(0xFF1E8B3C), true, {}};
    return params;
}

// The standalone workspace's: fits the width at least, one view drawn ahead, coasting after a drag.
inline PdfViewerParams standaloneViewerParams() {
    PdfViewerParams params;
    params.sourceName = QStringLiteral("test.pdf");
    params.fitZoomAsMinimum = true;
    params.lookAheadViewports = 1;
    params.inertiaFriction = 0.0000135;
    params.verticalThumb = PdfScrollThumb{QSizeF(40, 25), 2, QColor::fromRgba(0xFF1E8B3C), true, {}};
    params.horizontalThumb = PdfScrollThumb{QSizeF(80, 30), 2, QColor::fromRgba(0xFF1E8B3C), false, {}};
    return params;
}

}  // namespace velmora::test
