// The two interfaces' PDF viewers side by side on the desktop rig, each with its interface's settings:
// opened, scrolled with the wheel, zoomed, jumped to a far page with the keyboard and with a jump, and
// their thumbnails. Each step's page pixels are the same in both (the same drawing at the same scale),
// with no placeholder left once drawn. Images under build/test-output/PdfViewersDesktop.<test>/.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "core/pdf/pdf_engine.h"
#include "support/desktop_rig.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "support/viewer_params.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

using namespace velmora;

namespace {

const QColor kPlaceholder(0xFA, 0xFA, 0xFA);

class PdfViewersDesktop : public test::ServicesTest {
protected:
    // Both viewers on the fixture, shown once ready.
    void open(const QString& fixture) {
        const QByteArray bytes = test::readFile(test::fixturePath(QStringLiteral("pdf/") + fixture));
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (PdfViewerParams params : {test::processViewerParams(), test::standaloneViewerParams()}) {
            auto* column = new QVBoxLayout;
            auto* viewer = new PdfViewer(bytes, std::move(params));
            viewer->setMinimumSize(640, 700);
            auto* thumbs = new QLabel;
            thumbs->setFixedHeight(150);
            column->addWidget(viewer);
            column->addWidget(thumbs);
            row->addLayout(column);
            viewers << viewer;
            thumbStrips << thumbs;
        }
        rig.show(&window, QSize(1290, 870));
        for (PdfViewer* viewer : viewers)
            ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isReady(); }, 20000));
    }

    // Both viewers on the fixture at the same zoom (the workspace's own minimum fits the width), showing
    // the first page alike.
    void openAtPage1(const QString& fixture) {
        ASSERT_NO_FATAL_FAILURE(open(fixture));
        for (PdfViewer* viewer : viewers) viewer->setZoom(1, viewer->pageRect(1).center());
        for (PdfViewer* viewer : viewers) viewer->goToPage(1);
        settle();
        rig.shot(QStringLiteral("1-opened"));
        expectSamePage(1, QStringLiteral("opened"));
    }
    // Clicks each viewer and presses the key in it.
    void pressInEach(Qt::Key key) {
        for (PdfViewer* viewer : viewers) {
            rig.click(viewer->viewport());
            rig.press(key);
        }
    }

    // Waits until both viewers have drawn what they show and the screen shows it.
    void settle() {
        for (PdfViewer* viewer : viewers) {
            viewer->viewport()->update();
            EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pendingRenders() == 0; }, 20000));
            viewer->viewport()->update();
        }
        rig.wait(150);
        rig.sync();
    }

    // The part of `page` a viewer shows, as the screen shows it, and the page row (in view pixels from
    // the page's top) where that part begins.
    std::pair<QImage, int> shownPage(PdfViewer* viewer, int page, const QImage& screen) const {
        const QRect onView = viewer->transformation().mapRect(viewer->pageRect(page)).toRect();
        // Without the bottom of the view, where the horizontal scroll thumb may lie.
        const QRect shown = onView.intersected(viewer->viewport()->rect().adjusted(0, 0, 0, -36));
        return {screen.copy(shown.translated(viewer->viewport()->mapTo(&window, QPoint(0, 0)))),
                shown.top() - onView.top()};
    }

    // Both viewers show the same pixels of `page` where both show it: the rows of the page they both
    // show, without the right edge where the vertical scroll thumb may lie (the views may sit a fraction of a
    // pixel apart, so one row up or down counts too). No row of the page is left a placeholder.
    void expectSamePage(int page, const QString& step) {
        SCOPED_TRACE(step.toStdString());
        const QImage screen = rig.grab(&window).convertToFormat(QImage::Format_RGB32);
        const auto [a, aTop] = shownPage(viewers[0], page, screen);
        const auto [b, bTop] = shownPage(viewers[1], page, screen);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        ASSERT_EQ(a.width(), b.width());
        for (const QImage& image : {a, b}) {
            int placeholderRows = 0;
            for (int y = 0; y < image.height(); ++y) {
                bool all = true;
                for (int x = 0; x < image.width() && all; ++x) all = image.pixelColor(x, y) == kPlaceholder;
                if (all) ++placeholderRows;
            }
            EXPECT_EQ(placeholderRows, 0);
        }
        const int top = std::max(aTop, bTop) + 1;
        const int bottom = std::min(aTop + a.height(), bTop + b.height()) - 1;
        ASSERT_GT(bottom - top, 50);
        const int width = a.width() - 45;
        int best = -1;
        for (int shift = -1; shift <= 1; ++shift) {
            int different = 0;
            for (int row = top + 1; row < bottom - 1; ++row)
                for (int x = 0; x < width; ++x)
                    if (a.pixel(x, row - aTop) != b.pixel(x, row + shift - bTop)) ++different;
            if (best < 0 || different < best) best = different;
        }
        EXPECT_EQ(best, 0);
    }

    test::DesktopRig& rig = test::DesktopRig::instance();
    test::TempHome home;
    QWidget window;
    QList<PdfViewer*> viewers;
    QList<QLabel*> thumbStrips;
    QList<QList<QImage>> thumbStripImages;
};

}  // namespace

TEST_F(PdfViewersDesktop, BothInterfacesDrawTheSamePagesThroughScrollZoomJumpAndThumbnails) {
    ASSERT_NO_FATAL_FAILURE(openAtPage1(QStringLiteral("pages-300.pdf")));

    // The wheel, over each viewer in turn: three notches down.
    for (PdfViewer* viewer : viewers) {
        rig.moveTo(viewer->viewport());
        rig.wheel(-3);
    }
    settle();
    rig.shot(QStringLiteral("2-scrolled"));
    expectSamePage(1, QStringLiteral("scrolled"));

    // Zoomed to 1.5 around the same point of page 1, near its heading.
    for (PdfViewer* viewer : viewers) viewer->setZoom(1.5, viewer->pageRect(1).topLeft() + QPointF(250, 200));
    settle();
    rig.shot(QStringLiteral("3-zoomed"));
    expectSamePage(1, QStringLiteral("zoomed"));

    // Back to zoom 1 and the keyboard: the end of the document.
    for (PdfViewer* viewer : viewers) {
        viewer->setZoom(1, viewer->pageRect(1).center());
        rig.click(viewer->viewport());
        rig.press(Qt::Key_End);
    }
    settle();
    rig.shot(QStringLiteral("4-end"));
    for (PdfViewer* viewer : viewers) EXPECT_EQ(viewer->currentPage(), 300);
    expectSamePage(300, QStringLiteral("end"));

    // A jump to the middle page.
    for (PdfViewer* viewer : viewers) viewer->goToPage(150);
    settle();
    rig.shot(QStringLiteral("5-jumped"));
    expectSamePage(150, QStringLiteral("jumped"));
    // Only what is shown and, in the workspace, the view around it stays drawn: nothing of the end.
    for (PdfViewer* viewer : viewers) EXPECT_FALSE(viewer->cache().holdsPage(300));

    // The thumbnails of the first four pages, as the pages' lists ask for them.
    for (qsizetype i = 0; i < viewers.size(); ++i) {
        QImage strip(640, 150, QImage::Format_RGB32);
        strip.fill(Qt::white);
        QPainter painter(&strip);
        QList<QImage> thumbs;
        for (int page = 1; page <= 4; ++page) {
            const QImage thumb = test::runTask(viewers[i]->thumbnail(page, QSize(140, 140)));
            ASSERT_FALSE(thumb.isNull());
            painter.drawImage(QPoint(8 + (page - 1) * 156, 5), thumb);
            thumbs << thumb;
        }
        painter.end();
        thumbStrips[i]->setPixmap(QPixmap::fromImage(strip));
        thumbStripImages << thumbs;
    }
    ASSERT_EQ(thumbStripImages.size(), 2);
    for (int page = 0; page < 4; ++page) EXPECT_EQ(thumbStripImages[0][page], thumbStripImages[1][page]);
    settle();
    rig.shot(QStringLiteral("6-thumbnails"));
}

TEST_F(PdfViewersDesktop, PagesOfMixedSizesShowAtTheirOwnSizeAndTheKeysReachThem) {
    // A4, landscape A4, A3, Letter and A5 pages.
    ASSERT_NO_FATAL_FAILURE(openAtPage1(QStringLiteral("mixed-page-sizes.pdf")));

    // Page Down from the top of page 1 (842 points high, about 700 pixels of view) shows mostly the
    // landscape page.
    pressInEach(Qt::Key_PageDown);
    settle();
    rig.shot(QStringLiteral("2-landscape"));
    for (PdfViewer* viewer : viewers) {
        EXPECT_EQ(viewer->currentPage(), 2);
        EXPECT_EQ(viewer->transformation().mapRect(viewer->pageRect(2)).size().toSize(), QSize(842, 595));
    }
    expectSamePage(2, QStringLiteral("landscape"));

    // A jump to the A3 page puts its top at the view's top.
    for (PdfViewer* viewer : viewers) viewer->goToPage(3);
    settle();
    rig.shot(QStringLiteral("3-jumped-a3"));
    for (PdfViewer* viewer : viewers) {
        EXPECT_EQ(viewer->currentPage(), 3);
        EXPECT_NEAR(viewer->visibleRect().top(), viewer->pageRect(3).top(), 0.5);
    }
    expectSamePage(3, QStringLiteral("A3"));

    // The end: the small last page.
    pressInEach(Qt::Key_End);
    settle();
    rig.shot(QStringLiteral("4-end"));
    for (PdfViewer* viewer : viewers) EXPECT_EQ(viewer->currentPage(), 5);
    expectSamePage(5, QStringLiteral("end"));
}
