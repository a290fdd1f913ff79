// Pinching the case's document on the process signing page, on the desktop rig against the simulator: a
// touchpad's pinch and two fingers on a touch screen zoom the page around the fingers, never past 8 nor
// below 1. The rig's X server has no touch or gesture device and XTest makes no such input, so the rig
// hands Qt's own gesture and touch events to the page's real xcb window. Images under
// build/test-output/ProcessPinch.<test>/.
#include <gtest/gtest.h>

#include <QTest>

#include "core/logging/logger.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "support/desktop_rig.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "support/viewer_pinches.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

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

TEST_F(ProcessPinch, TouchpadAndTouchScreenPinchZoomTheDocumentWithinItsLimits) {
    SigningPage page;
    rig.show(&page, QSize(1200, 800));
    ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 30000, lines));
    PdfViewer* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            viewer = test::selectedCaseViewer();
            return viewer && viewer->isVisible() && viewer->isReady();
        },
        20000));
    rig.wait(500);
    rig.shot("01-case");
    // From zoom 2 the document is wider than the view, so the spot can stay under the fingers.
    const QPointF text = viewer->pageRect(1).topLeft() + QPointF(viewer->pageRect(1).width() / 2, 150);
    test::pinchWithinLimits(rig, *viewer, text, 2, 1);
}

}  // namespace
