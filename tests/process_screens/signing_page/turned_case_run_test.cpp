// Placing a signature field with the real viewer on the signing page against the simulator, at 1200 x 800:
// the case's second document is a PDF whose pages are shown turned by 90 degrees. The palette's signature
// entry starts the placement, the field follows the pointer, a tap in the gap between two pages keeps
// the placement going and a tap on page 2 adds the field there, its page rectangle being the 225 x 50
// box at the tap turned back onto the unrotated page. A document the platform refuses shows the error
// body with its code and no busy overlay. Images under build/test-output/process_run/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "clients/process_platform/calvix_client.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "core/settings/global_settings.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"

using namespace velmora;
using namespace velmora::process;

namespace {

QByteArray fixture(const QString& name) {
    return test::readFile(test::fixturePath(name));
}

class TurnedCaseRunTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() {
        sim = new test::SimulatorProcess(QStringLiteral("process_run_placement"));
        sim->addCase(QStringLiteral("LC-TURNED-1"), QStringLiteral("case-turned-1"),
                     {{QStringLiteral("contratto.pdf"), fixture("pdf/cairo.pdf")},
                      {QStringLiteral("planimetria.pdf"), fixture("pdf/rotate-90.pdf")}});
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::setRootLevel(Level::All);
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        // The program's view per field over the pages; the store is left as it is.
        test::prepareSigningPage(fieldViews, test::PageStore::Untouched);
        test::engageProcessLaunch(QStringLiteral("LC-TURNED-1"));
    }
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir(QStringLiteral("process_run")) + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        SignerBlocSingleton::resetForTests();
        EXPECT_TRUE(QTest::qWaitFor([] { return launchedTasksRunning() == 0; }, 20000));
        test::releaseSigningPage(test::PageStore::Untouched);
        ServicesTest::TearDown();
    }

    static test::SimulatorProcess* sim;
    FieldPageFactory fieldViews;
    QStringList lines;
};

test::SimulatorProcess* TurnedCaseRunTest::sim = nullptr;

// The viewer widget of a document, or none while the document has no viewer yet. On a busy machine the
// body can still show the previous document for a moment after the selection moved on.
QWidget* shownWidgetOf(const VelmoraDocument* document) {
    if (!document || !document->vistraHandle || !document->vistraHandle->controller) {
        return nullptr;
    }
    return document->vistraHandle->controller->widget();
}

}  // namespace

TEST_F(TurnedCaseRunTest, ASignatureFieldIsPlacedOnPage2OfATurnedDocument) {
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    const GlobalSigningState& board = GlobalSigningState::instance();
    StackService& stack = StackService::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board.pageStatus == PageStateType::initialized &&
                   board.pageWaiting == PageWaitingType::none && stack.numActiveDoc() == 3 &&
                   stack.numToRenderDoc() == 0 && page.body()->shown() &&
                   page.body()->shown() == shownWidgetOf(stack.get(stack.selectedIndex));
        },
        30000))
        << lines.filter("SEVERE").join('\n').toStdString();

    // The first document is shown, the one selected.
    EXPECT_EQ(stack.selectedIndex, 1);
    EXPECT_EQ(page.body()->shown(), stack.get(1)->vistraHandle->controller->widget());
    // The documents' chain ends one poll of its wait later.
    ASSERT_TRUE(QTest::qWaitFor([] { return launchedTasksRunning() == 0; }, 10000));
    EXPECT_EQ(stack.selectedIndex, 1);
    // The turned document, from its first page.
    const VelmoraDocument* turned = stack.get(2);
    ASSERT_NE(turned, nullptr);
    page.bloc()->add<OnDocSelectEvent>(turned->key, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return stack.selectedIndex == 2 && board.pageWaiting == PageWaitingType::none &&
                   page.body()->shown() == turned->vistraHandle->controller->widget();
        },
        10000));
    PdfViewerController& viewer = *turned->vistraHandle->controller;
    ASSERT_EQ(viewer.pageCount(), 2);
    const PdfPageInfo shown = *viewer.document()->page(2);
    ASSERT_EQ(shown.rotation, 90);

    // The palette's signature entry.
    CommandRow* palette = page.leftFields()->upper();
    int entry = -1;
    for (int i = 0; i < palette->items().size(); ++i)
        if (std::dynamic_pointer_cast<const OnFieldToAddSelected>(palette->items()[i].event)) entry = i;
    ASSERT_GE(entry, 0);
    QTest::mouseClick(palette->itemView(entry), Qt::LeftButton, {},
                      palette->itemView(entry)->rect().center());
    FieldService& fields = FieldService::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields.addingInProgress && page.hover()->isVisible(); }, 5000));
    const int before = int(fields.fieldsToSign.size());

    // View points of the document through the viewer's own transformation, as the hover layer sees them.
    QWidget* view = viewer.widget();
    const auto hoverPoint = [&](QPointF documentPoint) {
        return page.hover()
            ->mapFromGlobal(view->mapToGlobal(viewer.transformation().map(documentPoint)))
            .toPoint();
    };
    const QRectF second = viewer.pageRect(2);
    const QPoint gap =
        hoverPoint(QPointF(second.center().x(), (viewer.pageRect(1).bottom() + second.top()) / 2));
    const QPointF tapOnPage(300, 40);
    const QPoint tap = hoverPoint(second.topLeft() + tapOnPage);
    ASSERT_TRUE(page.hover()->rect().contains(gap));
    ASSERT_TRUE(page.hover()->rect().contains(tap));

    // The field follows the pointer; a tap between the pages places nothing and the placement goes on.
    QTest::mouseMove(page.hover(), gap);
    QTest::mousePress(page.hover(), Qt::LeftButton, {}, gap);
    QTest::mouseRelease(page.hover(), Qt::LeftButton, {}, gap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.filter("NOOP: OUT.PAGE").isEmpty(); }, 5000));
    EXPECT_TRUE(fields.addingInProgress);
    EXPECT_EQ(int(fields.fieldsToSign.size()), before);

    QTest::mouseMove(page.hover(), tap);
    QApplication::processEvents();
    page.grab().save(test::testOutputDir(QStringLiteral("process_run")) + "/placement-1-moving.png");
    QTest::mousePress(page.hover(), Qt::LeftButton, {}, tap);
    QTest::mouseRelease(page.hover(), Qt::LeftButton, {}, tap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(fields.fieldsToSign.size()) == before + 1; }, 5000));
    EXPECT_FALSE(fields.addingInProgress);

    // One added field on page 2 of the turned document: the 225 x 50 box at the tap on the page as
    // shown, turned back onto the unrotated page (a point (x, y) shown is (y, width shown - x) there).
    int added = 0;
    std::shared_ptr<FieldBean> field;
    for (const auto& f : fields.fieldsToSign)
        if (f->state == FieldState::added) ++added, field = f;
    ASSERT_EQ(added, 1);
    EXPECT_EQ(field->docKey, turned->key);
    const PdfFieldAppearance& appearance = field->fieldAppearance();
    EXPECT_EQ(appearance.page, 2);
    // The tap lands on a whole view pixel: the box starts at that pixel's point of the page.
    const QPointF landed =
        viewer.transformation().inverted().map(QPointF(view->mapFromGlobal(page.hover()->mapToGlobal(tap)))) -
        second.topLeft();
    const QRectF expected =
        QTransform(0, -1, 1, 0, 0, shown.size.width()).mapRect(QRectF(landed, QSizeF(225, 50)));
    const QRectF actual(QPointF(appearance.position.left, appearance.position.top),
                        QPointF(appearance.position.right, appearance.position.bottom));
    EXPECT_NEAR(actual.left(), expected.left(), 0.01);
    EXPECT_NEAR(actual.top(), expected.top(), 0.01);
    EXPECT_NEAR(actual.right(), expected.right(), 0.01);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.01);
    QApplication::processEvents();
    page.grab().save(test::testOutputDir(QStringLiteral("process_run")) + "/placement-2-added.png");
}

TEST_F(TurnedCaseRunTest, ARefusedDocumentShowsTheErrorAndNoBusyOverlay) {
    sim->fault({{"path", "/api/v2/documents/case/case-turned-1/document/doc-2/download"},
                {"times", 1},
                {"errorCode", "B.DENIED"}});
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.errorBody()->isVisible(); }, 30000));
    EXPECT_EQ(SignerBean::instance().errorCode, "B.DENIED");
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    QApplication::processEvents();
    const BusyPanel* busy = page.bodyOverlay()->findChild<BusyPanel*>();
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(page.startOverlay()->isVisible());
    page.grab().save(test::testOutputDir(QStringLiteral("process_run")) + "/refused-document.png");
}
