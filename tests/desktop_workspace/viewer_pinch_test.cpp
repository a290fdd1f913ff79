// Pinching the workspace's document on the desktop rig: a touchpad's pinch and two fingers on a touch
// screen zoom the page around the fingers, never past 8 nor below the lowest zoom (1, or the zoom that fits
// the page's width when that is lower). The rig's X server has no touch or gesture device and XTest makes
// no such input, so the rig hands Qt's own gesture and touch events to the program's real xcb window.
// Images under build/test-output/WorkspacePinch.<test>/.
#include <QFile>

#include "helpers/services/documents/vistra_handle.h"
#include "helpers/widgets/pdf_viewer.h"
#include "workspace_desktop_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspacePinch : public test::WorkspaceDesktop {};

// The document point under `at` in the view stays there within a pixel.
void expectStill(const PdfViewer& viewer, QPointF document, QPointF at, const char* what) {
    const QPointF now = viewer.transformation().map(document);
    EXPECT_NEAR(now.x(), at.x(), 1) << what;
    EXPECT_NEAR(now.y(), at.y(), 1) << what;
}

TEST_F(WorkspacePinch, TouchpadAndTouchScreenPinchZoomTheDocumentWithinItsLimits) {
    test::writeFile(rig.outputDir() + "/input-devices.txt",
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
            const DocumentsStack& stack = DocumentsStack::instance();
            const auto shown = stack.get(stack.selectedIndex);
            viewer = shown && shown->vistraHandle() ? qobject_cast<PdfViewer*>(shown->vistraHandle()->viewer())
                                                    : nullptr;
            return viewer && viewer->isVisible() && viewer->isReady();
        },
        20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    QWidget* view = viewer->viewport();
    rig.shot("01-document");

    // The touchpad: five steps of a tenth more around the pointer, on the page's text (on the page's middle
    // line: a page narrower than the view stays centred across it).
    const QPointF text = viewer->pageRect(1).topLeft() + QPointF(viewer->pageRect(1).width() / 2, 150);
    viewer->setZoom(1, text);
    rig.sync();
    const QPoint at = viewer->transformation().map(text).toPoint();
    const QPointF document = viewer->transformation().inverted().map(QPointF(at));
    const double before = viewer->zoom();
    rig.touchpadPinch(view, at, {0.1, 0.1, 0.1, 0.1, 0.1});
    EXPECT_NEAR(viewer->zoom(), before * std::pow(1.1, 5), 1e-9);
    expectStill(*viewer, document, at, "touchpad");
    rig.wait(500);
    rig.shot("02-touchpad-pinched-out");
    rig.touchpadPinch(view, at, QList<double>(30, 0.5));
    EXPECT_EQ(viewer->zoom(), 8);
    rig.wait(500);
    rig.shot("03-touchpad-at-most-8");
    rig.touchpadPinch(view, at, QList<double>(40, -0.3));
    const double fit = viewer->viewSize().width() / (viewer->pageRect(1).width() + 16);
    EXPECT_NEAR(viewer->zoom(), std::min(1.0, fit), 1e-6);
    rig.wait(500);
    rig.shot("04-touchpad-at-least-the-fit");

    // Two fingers 100 apart spread to 200: twice the zoom, the point between them kept there.
    viewer->setZoom(1, text);
    rig.sync();
    const QPoint middle = viewer->transformation().map(text).toPoint();
    const QPointF between = viewer->transformation().inverted().map(QPointF(middle));
    rig.touchPinch(view, middle - QPoint(50, 0), middle + QPoint(50, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_NEAR(viewer->zoom(), 2, 1e-9);
    expectStill(*viewer, between, middle, "touch screen");
    rig.wait(500);
    rig.shot("05-fingers-spread");
    rig.touchPinch(view, middle - QPoint(10, 0), middle + QPoint(10, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_EQ(viewer->zoom(), 8);
    rig.touchPinch(view, middle - QPoint(150, 0), middle + QPoint(150, 0), middle - QPoint(2, 0),
                   middle + QPoint(2, 0));
    EXPECT_NEAR(viewer->zoom(), std::min(1.0, fit), 1e-6);
    rig.wait(500);
    rig.shot("06-fingers-together");
}

}  // namespace
