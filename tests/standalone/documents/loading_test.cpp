// Loading the open documents: one viewer per document with the workspace's settings, the wait that shows
// each document still waiting in turn and then selects the right one, a document the viewer cannot open
// shown with the empty placeholder, the zoom after ready, and the viewer's page and double-click reports.
#include "support/documents_test_support.h"
#include "support/fake_clock.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

class LoadingTest : public test::DocumentsTest {
protected:
    // Runs the loading wait with the fake clock: each step of 400 ms, the selection it made, until it ends.
    QList<int> selectionsWhileLoading(const std::function<void(int step)>& between) {
        QList<int> selected;
        bool done = false;
        auto waiting = [](bool* finished) -> QCoro::Task<> {
            auto call = MultidocService::instance().loading();
            co_await std::move(call);
            *finished = true;
        };
        launch(waiting(&done), Logger(QStringLiteral("test")));
        for (int step = 0; !done && step < 20; ++step) {
            between(step);
            QCoreApplication::processEvents();
            clock.advance(400);
            QCoreApplication::processEvents();
            selected << stack().selectedIndex;
        }
        EXPECT_TRUE(done);
        selected << stack().selectedIndex;  // the final choice
        return selected;
    }

    void SetUp() override {
        test::DocumentsTest::SetUp();
        clock.install();
    }

    test::FakeClock clock;
};

TEST_F(LoadingTest, EachDocumentWaitingIsShownInTurnThenTheFirstOfThoseJustAdded) {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) add(QString::fromLatin1(name), pdf());
    stack().lastAddedCount = 3;
    // Every viewer is held back; each becomes ready only when the test lets it.
    viewers->loadAtOnce = false;
    runTask(service().createPdfHandles());
    EXPECT_EQ(
        linesWith(QStringLiteral(
                      "SRV.MULTIDOC.PDF.RENDERING.CREATE: |DOCS:4|0:CREATED|1:CREATED|2:CREATED|3:CREATED"))
            .size(),
        1)
        << lines.join('\n').toStdString();
    ASSERT_EQ(viewers->made.size(), 3);  // the placeholder of the empty workspace is never shown
    const PdfViewerParams& params = viewers->made[0]->params();
    EXPECT_EQ(params.sourceName, stack().get(1)->sourceName);
    EXPECT_DOUBLE_EQ(params.maxZoom, 8);
    EXPECT_DOUBLE_EQ(params.minZoom, 1);
    EXPECT_TRUE(params.fitZoomAsMinimum);
    EXPECT_DOUBLE_EQ(params.arrowKeyStep, 25);
    EXPECT_DOUBLE_EQ(params.wheelFactor, 0.2);
    EXPECT_EQ(params.cacheBytes, 104857600);
    ASSERT_TRUE(params.verticalThumb && params.horizontalThumb);
    EXPECT_EQ(params.verticalThumb->size, QSizeF(40, 25));
    EXPECT_TRUE(params.verticalThumb->showsPageNumber);
    EXPECT_EQ(params.horizontalThumb->size, QSizeF(80, 30));

    const QList<int> selected = selectionsWhileLoading([&](int step) {
        if (step >= 1 && step <= 3) viewers->made[step - 1]->load();
    });
    EXPECT_EQ(selected.mid(0, 3), (QList<int>{1, 2, 3}));
    EXPECT_EQ(selected.back(), 1);
    EXPECT_EQ(service().uploadingStatus.status, UploadingStatusType::completed);
}

TEST_F(LoadingTest, AfterASigningRunTheWaitEndsOnTheFirstSignedDocument) {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) add(QString::fromLatin1(name), pdf());
    stack().lastAddedCount = 3;
    stack().firstSignedKey = stack().get(2)->key;
    runTask(service().createPdfHandles());
    const QList<int> selected = selectionsWhileLoading([](int) {});
    EXPECT_EQ(selected.back(), 2);
    // A closed document is skipped by the final choice.
    stack().removeDocument(stack().get(2)->key);
    EXPECT_EQ(selectionsWhileLoading([](int) {}).back(), 1);
}

// A damaged PDF would keep the wait going for ever: the viewer's error puts the empty page in its place.
TEST_F(LoadingTest, ADocumentTheViewerCannotOpenIsShownWithTheEmptyPage) {
    const auto damaged = add(QStringLiteral("damaged.pdf"),
                             test::readFile(test::fixturePath(QStringLiteral("pdf/truncated.pdf"))));
    const auto good = add(QStringLiteral("good.pdf"), pdf());
    runTask(service().createPdfHandles());
    const QList<int> selected = selectionsWhileLoading([](int) {});
    EXPECT_TRUE(damaged->rendered);
    EXPECT_TRUE(good->rendered);
    const QByteArray empty = readAsset(QStringLiteral("brand/assets/data/empty.pdf"));
    EXPECT_EQ(damaged->bytesToView, empty);
    EXPECT_EQ(viewers->bytes.back(), empty);  // its viewer now shows the empty page
    EXPECT_TRUE(viewerOf(*damaged)->isReady());
    EXPECT_EQ(damaged->bytes, test::readFile(test::fixturePath(QStringLiteral("pdf/truncated.pdf"))));
    EXPECT_EQ(linesWith(QStringLiteral("SEVERE"))
                  .filter(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING.ERROR damaged.pdf: PDF.DAMAGED"))
                  .size(),
              1)
        << lines.join('\n').toStdString();
}

TEST_F(LoadingTest, ReadyViewerZoomsOutAndReportsItsPageAndDoubleClicks) {
    const auto document = add(QStringLiteral("two-pages.pdf"), pdf(QStringLiteral("ghostscript-ps2pdf.pdf")));
    runTask(service().createPdfHandles());
    QCoreApplication::processEvents();
    const auto viewer = viewerOf(*document);
    ASSERT_TRUE(viewer && viewer->isReady());
    EXPECT_TRUE(document->rendered);
    EXPECT_TRUE(linesWith(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING     : |two-pages.pdf|SIZE: "))
                    .back()
                    .contains("|READY"));
    const double ready = viewer->zoom();
    clock.advance(99);
    EXPECT_DOUBLE_EQ(viewer->zoom(), ready);
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(viewer->zoom(), ready * 0.8);

    viewer->goToPage(2);
    EXPECT_EQ(service().currentPage, 2);
    stack().selectByKey(document->key);
    const double before = viewer->zoom();
    viewer->params().callbacks.onDoubleTap(QPointF(10, 10));
    EXPECT_DOUBLE_EQ(viewer->zoom(), before * 1.2);
}

TEST_F(LoadingTest, OnlyTheViewerOfTheShownDocumentReportsTheCurrentPage) {
    const auto first = add(QStringLiteral("first.pdf"), pdf(QStringLiteral("ghostscript-ps2pdf.pdf")));
    const auto second = add(QStringLiteral("second.pdf"), pdf(QStringLiteral("mixed-page-sizes.pdf")));
    runTask(service().createPdfHandles());
    QCoreApplication::processEvents();
    stack().selectByKey(first->key);
    const auto shown = viewerOf(*first);
    const auto hidden = viewerOf(*second);
    ASSERT_TRUE(shown && shown->isReady() && hidden && hidden->isReady());
    // A hidden viewer that moves (as each one zooms out once loaded) leaves the page alone.
    hidden->goToPage(2);
    EXPECT_EQ(service().currentPage, 1);
    shown->goToPage(2);
    EXPECT_EQ(service().currentPage, 2);
    // Nor does a viewer its document no longer shows (replaced by another one).
    first->setVistraHandle(nullptr);
    shown->goToPage(1);
    EXPECT_EQ(service().currentPage, 2);
    // Let both viewers' zoom-out after loading run, so no task is left waiting on this test's clock.
    clock.advance(100);
    QCoreApplication::processEvents();
}

}  // namespace
