// Pinching the case's document on the process signing page, on the desktop rig against the simulator: a
// touchpad's pinch and two fingers on a touch screen zoom the page around the fingers, never past 8 nor
// below 1. The rig's X server has no touch or gesture device and XTest makes no such input, so the rig
// hands Qt's own gesture and touch events to the page's real xcb window. Images under
// build/test-output/ProcessPinch.<test>/.
#include <gtest/gtest.h>

#include <QTest>

#include "clients/simulator_process.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/pdf_viewer.h"
#include "support/desktop_rig.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/test_env.h"
#include "v3/bloc/signer_bloc_singleton.h"
#include "v3/services/stack_service.h"
#include "v3/signing_pages/signing_page.h"
#include "v3/widgets/field_page.h"

using namespace velmora;
using namespace velmora::process;

namespace {

class ProcessPinch : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_pinch")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) {
            if (lines.size() < 20000) lines << formatLogLine(r);
        });
        test::startProcessAt(*sim);
        test::prepareSigningPage(fieldViews);
        test::engageProcessLaunch(QStringLiteral("LC-QES-1"));
    }
    void TearDown() override {
        SignerBlocSingleton::resetForTests();
        test::releaseSigningPage();
        ServicesTest::TearDown();
    }

    static test::SimulatorProcess* sim;
    test::DesktopRig& rig = test::DesktopRig::instance();
    test::TempHome home;
    FieldPageFactory fieldViews;
    QStringList lines;
};

test::SimulatorProcess* ProcessPinch::sim = nullptr;

void expectStill(const PdfViewer& viewer, QPointF document, QPointF at, const char* what) {
    const QPointF now = viewer.transformation().map(document);
    EXPECT_NEAR(now.x(), at.x(), 1) << what;
    EXPECT_NEAR(now.y(), at.y(), 1) << what;
}

TEST_F(ProcessPinch, TouchpadAndTouchScreenPinchZoomTheDocumentWithinItsLimits) {
    SigningPage page;
    rig.show(&page, QSize(1200, 800));
    ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 30000, lines));
    const StackService& stack = StackService::instance();
    PdfViewer* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto index = static_cast<size_t>(stack.selectedIndex);
            const auto shown = index < stack.documents.size() ? stack.documents[index] : nullptr;
            viewer = shown && shown->vistraHandle && shown->vistraHandle->controller
                         ? qobject_cast<PdfViewer*>(shown->vistraHandle->controller->widget())
                         : nullptr;
            return viewer && viewer->isVisible() && viewer->isReady();
        },
        20000));
    rig.wait(500);
    rig.shot("01-case");
    QWidget* view = viewer->viewport();

    // The touchpad, on the page's text: five steps of a tenth more around the pointer. From zoom 2 the
    // document is wider than the view, so the point can stay where it is.
    const QPointF text = viewer->pageRect(1).topLeft() + QPointF(viewer->pageRect(1).width() / 2, 150);
    viewer->setZoom(2, text);
    rig.sync();
    const QPoint at = viewer->transformation().map(text).toPoint();
    const double before = viewer->zoom();
    rig.touchpadPinch(view, at, {0.1, 0.1, 0.1, 0.1, 0.1});
    EXPECT_NEAR(viewer->zoom(), before * std::pow(1.1, 5), 1e-9);
    expectStill(*viewer, text, at, "touchpad");
    rig.wait(500);
    rig.shot("02-touchpad-pinched-out");
    rig.touchpadPinch(view, at, QList<double>(30, 0.5));
    EXPECT_EQ(viewer->zoom(), 8);
    rig.touchpadPinch(view, at, QList<double>(40, -0.3));
    EXPECT_EQ(viewer->zoom(), 1);
    rig.wait(500);
    rig.shot("03-touchpad-at-least-1");

    // Two fingers 100 apart spread to 200: twice the zoom, the text between them kept there.
    viewer->setZoom(2, text);
    rig.sync();
    const QPoint middle = viewer->transformation().map(text).toPoint();
    rig.touchPinch(view, middle - QPoint(50, 0), middle + QPoint(50, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_NEAR(viewer->zoom(), 4, 1e-9);
    expectStill(*viewer, text, middle, "touch screen");
    rig.wait(500);
    rig.shot("04-fingers-spread");
    rig.touchPinch(view, middle - QPoint(10, 0), middle + QPoint(10, 0), middle - QPoint(100, 0),
                   middle + QPoint(100, 0));
    EXPECT_EQ(viewer->zoom(), 8);
    rig.touchPinch(view, middle - QPoint(150, 0), middle + QPoint(150, 0), middle - QPoint(2, 0),
                   middle + QPoint(2, 0));
    EXPECT_EQ(viewer->zoom(), 1);
    rig.wait(500);
    rig.shot("05-fingers-together");
}

}  // namespace
