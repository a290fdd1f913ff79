// The pinches the rig tests of both interfaces' document viewers make, with their checks and images: a
// touchpad's pinch around a spot on the page's text, then two fingers spread around it, each first a
// modest step whose spot stays under the fingers, then far out to the highest zoom and close together to
// the lowest one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "support/desktop_rig.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

namespace velmora::test {

// The document point stays at `at` in the view, within a pixel.
inline void expectStill(const PdfViewer& viewer, QPointF document, QPointF at, const char* what) {
    const QPointF now = viewer.transformation().map(document);
    EXPECT_NEAR(now.x(), at.x(), 1) << what;
    EXPECT_NEAR(now.y(), at.y(), 1) << what;
}

// `text` is a document point on the page's text; each pinch starts at `startZoom` with it in view (where
// the document can scroll to keep it still). Images: 02 to 05 in the rig's output folder.
inline void pinchWithinLimits(DesktopRig& rig, PdfViewer& viewer, QPointF text, double startZoom,
                              double lowest) {
    QWidget* view = viewer.viewport();
    // The touchpad: five steps of a tenth more around the pointer.
    viewer.setZoom(startZoom, text);
    rig.sync();
    const QPoint at = viewer.transformation().map(text).toPoint();
    rig.touchpadPinch(view, at, {0.1, 0.1, 0.1, 0.1, 0.1});
    EXPECT_NEAR(viewer.zoom(), startZoom * std::pow(1.1, 5), 1e-9);
    expectStill(viewer, text, at, "touchpad");
    rig.wait(500);
    rig.shot("02-touchpad-pinched-out");
    rig.touchpadPinch(view, at, QList<double>(30, 0.5));
    EXPECT_EQ(viewer.zoom(), 8);
    rig.touchpadPinch(view, at, QList<double>(40, -0.3));
    EXPECT_NEAR(viewer.zoom(), lowest, 1e-6);
    rig.wait(500);
    rig.shot("03-touchpad-at-the-lowest");

    // Two fingers 100 apart spread to 200: twice the zoom, the point between them kept there.
    viewer.setZoom(startZoom, text);
    rig.sync();
    const QPoint middle = viewer.transformation().map(text).toPoint();
    rig.touchPinch(view, middle - QPoint(50, 0), middle + QPoint(50, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_NEAR(viewer.zoom(), 2 * startZoom, 1e-9);
    expectStill(viewer, text, middle, "touch screen");
    rig.wait(500);
    rig.shot("04-fingers-spread");
    rig.touchPinch(view, middle - QPoint(10, 0), middle + QPoint(10, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_EQ(viewer.zoom(), 8);
    rig.touchPinch(view, middle - QPoint(150, 0), middle + QPoint(150, 0), middle - QPoint(2, 0),
                   middle + QPoint(2, 0));
    EXPECT_NEAR(viewer.zoom(), lowest, 1e-6);
    rig.wait(500);
    rig.shot("05-fingers-together");
}

}  // namespace velmora::test
