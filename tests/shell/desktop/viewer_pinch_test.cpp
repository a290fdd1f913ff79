// Pinching the workspace's document on the desktop rig: a touchpad's pinch and two fingers on a touch
// screen zoom the page around the fingers, never past 8 nor below the lowest zoom (1, or the zoom that fits
// the page's width when that is lower). The rig's X server has no touch or gesture device and XTest makes
// no such input, so the rig hands Qt's own gesture and touch events to the program's real xcb window.
// Images under build/test-output/WorkspacePinch.<test>/.
#include "model/documents/standalone/vistra_handle.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "support/viewer_pinches.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspacePinch : public test::WorkspaceDesktop {};

TEST_F(WorkspacePinch, TouchpadAndTouchScreenPinchZoomTheDocumentWithinItsLimits) {
    test::writeFile(
        rig.outputDir() + "/input-devices.txt",
        ("touch or gesture devices of the X server: " + rig.touchSources().join(", ") + "\n").toUtf8());
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    dialogs.answerFiles(QStringList{files.filePath(QStringLiteral("a-contract.pdf"))});
    rig.click(visible(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.upload"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShown(1); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    // The document's viewer, once the loading overlay has given way to it.
    PdfViewer* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            viewer = selectedViewer();
            return viewer && viewer->isVisible() && viewer->isReady();
        },
        20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("01-document");
    // On the page's middle line: a page narrower than the view stays centred across it. The lowest zoom
    // is 1, or the zoom that fits the page's width when that is lower.
    const QPointF text = viewer->pageRect(1).topLeft() + QPointF(viewer->pageRect(1).width() / 2, 150);
    const double fit = viewer->viewSize().width() / (viewer->pageRect(1).width() + 16);
    test::pinchWithinLimits(rig, *viewer, text, 1, std::min(1.0, fit));
}

}  // namespace
