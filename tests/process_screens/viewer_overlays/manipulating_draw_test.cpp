// The drag handle: drags report the distance since the previous report and end once; a press without a
// drag is a tap; a hit area below 5 becomes 5; an icon is drawn turned by minus its rotation.
#include "process_screens/viewer_overlays/manipulating_draw.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "core/brand/app_fonts.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

// A mouse event at a point of the handle, with its global position.
void send(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct Record {
    QList<QPointF> drags;
    QStringList calls;
};

ManipulatingDraw::Params recording(Record& r) {
    ManipulatingDraw::Params p;
    p.onDrag = [&r](double dx, double dy) {
        r.drags << QPointF(dx, dy);
        r.calls << "drag";
    };
    p.onDragEnd = [&r] { r.calls << "end"; };
    p.onTap = [&r] { r.calls << "tap"; };
    p.onTapUp = [&r](QPointF) { r.calls << "up"; };
    p.onTapDown = [&r](QPointF) { r.calls << "down"; };
    p.width = 40;
    p.height = 40;
    return p;
}

TEST(ManipulatingDrawTest, DragsReportTheMoveSinceTheLastReportAndTapsOnlyWithoutADrag) {
    Record r;
    ManipulatingDraw handle(recording(r));
    handle.show();
    EXPECT_FALSE(handle.initPosition());
    send(&handle, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(&handle, QEvent::MouseMove, {30, 15}, Qt::LeftButton);
    send(&handle, QEvent::MouseMove, {25, 40}, Qt::LeftButton);
    send(&handle, QEvent::MouseButtonRelease, {25, 40}, Qt::NoButton);
    EXPECT_EQ(r.drags, (QList<QPointF>{{20, 5}, {-5, 25}}));
    EXPECT_EQ(r.calls, (QStringList{"down", "drag", "drag", "end"}));
    ASSERT_TRUE(handle.initPosition());
    EXPECT_EQ(*handle.initPosition(), handle.mapToGlobal(QPointF(25, 40)));

    r.calls.clear();
    send(&handle, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(&handle, QEvent::MouseMove, {11, 10}, Qt::LeftButton);  // below the drag distance
    send(&handle, QEvent::MouseButtonRelease, {11, 10}, Qt::NoButton);
    EXPECT_EQ(r.calls, (QStringList{"down", "up", "tap"}));
}

TEST(ManipulatingDrawTest, HitAreaIsAtLeastFiveAndCarriesItsCursor) {
    Record r;
    for (auto [w, h] : {std::pair{0.0, 0.0}, std::pair{3.0, 20.0}, std::pair{20.0, 4.9}}) {
        ManipulatingDraw::Params p = recording(r);
        p.width = w;
        p.height = h;
        p.cursor = Qt::SizeVerCursor;
        ManipulatingDraw handle(p);
        EXPECT_EQ(handle.width(), std::max(5, int(std::ceil(w))));
        EXPECT_EQ(handle.height(), std::max(5, int(std::ceil(h))));
        EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);
    }
}

TEST(ManipulatingDrawTest, IconIsDrawnTurnedByMinusItsRotation) {
    AppFonts::load();
    Record r;
    ManipulatingDraw::Params p = recording(r);
    // The down chevron turned by 45 points to the bottom-right corner.
    p.icon = IconGlyph{IconGlyph::Font::materialIcons, 0xE313, IconGlyph::Variant::regular};
    p.iconColor = QColor::fromRgba(0xFF235789);
    p.rotation = 45;
    p.iconSize = 60;
    QWidget window;
    window.setStyleSheet("background: white");
    auto* handle = new ManipulatingDraw(p, &window);
    window.resize(60, 60);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(handle->size(), QSize(60, 60));
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    image.save(test::testOutputDir("manipulating_draw") + "/diagonal-handle.png");
    // The chevron's point lies at the bottom-right of its ink: the ink's centre of mass sits below and
    // right of the middle of its bounding box.
    QRectF box;
    QPointF sum;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qBlue(px) > 100 && qRed(px) < 100) {
                box |= QRectF(x, y, 1, 1);
                sum += QPointF(x + 0.5, y + 0.5);
                ++n;
            }
        }
    ASSERT_GT(n, 30);
    const QPointF centroid = sum / n;
    EXPECT_GT(centroid.x(), box.center().x());
    EXPECT_GT(centroid.y(), box.center().y());
}

}  // namespace
}  // namespace velmora::process
