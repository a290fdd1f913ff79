// The program's window: its minimum never passes the screen's available area, and its root page is in
// place before it is first shown.
#include "viewkit/window/app_window.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QVBoxLayout>

#include "core/brand/brand_image.h"
#include "support/test_env.h"
#include "viewkit/widgets/my_image.h"

using velmora::AppWindow;
using velmora::BrandImage;
using velmora::MyImage;

TEST(AppWindowTest, MinimumIsTheProgramSizeUnlessTheScreenIsSmaller) {
    const QList<QPair<QSize, QSize>> cases{{{1920, 1040}, {1200, 800}}, {{1280, 680}, {1200, 680}},
                                           {{1366, 728}, {1200, 728}},  {{1024, 560}, {1024, 560}},
                                           {{1200, 800}, {1200, 800}},  {{}, {1200, 800}}};
    for (const auto& [room, minimum] : cases)
        EXPECT_EQ(AppWindow::minimumSizeFor(room), minimum) << room.width();
}

namespace {

// Notes, at the window's first Show event, whether the page was already in it.
class FirstShow : public QObject {
public:
    bool shown = false;
    bool pageInPlace = false;
    QWidget* page = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            pageInPlace = page && page->parentWidget() == watched && !page->isHidden();
        }
        return false;
    }
};

}  // namespace

TEST(AppWindowTest, OpensWithItsPageWithinTheAvailableScreen) {
    AppWindow window;
    // A home page as the shells draw it: the brand logo centred on white.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette colour = page->palette();
    colour.setColor(QPalette::Window, Qt::white);
    page->setPalette(colour);
    (new QVBoxLayout(page))
        ->addWidget(new MyImage(BrandImage::instance().pngLogo350, 350), 0, Qt::AlignCenter);
    FirstShow watcher;
    watcher.page = page;
    window.installEventFilter(&watcher);

    window.open(page);
    ASSERT_TRUE(watcher.shown);
    EXPECT_TRUE(watcher.pageInPlace);
    EXPECT_EQ(window.root(), page);
    // The offscreen screen (800 x 800) is smaller than the program's size: window and frame fit in it.
    const QSize available = window.screen()->availableGeometry().size();
    const QSize frame = window.frameGeometry().size() - window.size();
    ASSERT_LT(available.width(), AppWindow::kSize.width());
    EXPECT_EQ(window.minimumSize(), AppWindow::kSize.boundedTo(available - frame));
    EXPECT_LE(window.frameGeometry().width(), available.width());
    EXPECT_LE(window.frameGeometry().height(), available.height());
    EXPECT_EQ(page->geometry(), window.rect());

    const QImage first = window.grab().toImage();
    first.save(velmora::test::testOutputDir("app_window") + "/first-frame.png");
    EXPECT_EQ(first.pixelColor(2, first.height() - 2), QColor(Qt::white));
    // The logo's visible pixels sit in the middle of the window.
    QRect logo;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != qRgb(255, 255, 255)) logo |= QRect(x, y, 1, 1);
    EXPECT_EQ(logo.width(), 350);
    EXPECT_NEAR(logo.center().x(), first.width() / 2, 1);
    EXPECT_NEAR(logo.center().y(), first.height() / 2, 1);
}
