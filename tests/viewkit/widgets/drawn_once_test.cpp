// A look drawn once and copied leaves the same pixels as the look painted directly, over any background and
// at any pixel ratio; a second paint with the same key copies what the first one drew.
#include "viewkit/widgets/drawn_once.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <cstdlib>

using namespace velmora;

namespace {

// A frame as the field views draw theirs: a translucent fill and a translucent antialiased border.
void paintFrame(QPainter& painter, QSizeF box) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(4, 4), box).adjusted(1, 1, -1, -1), 5, 5);
    painter.fillPath(path, QColor(20, 160, 60, 102));
    painter.setPen(QPen(QColor(40, 80, 200, 128), 2));
    painter.drawPath(path);
}

QImage pageImage(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(230, 225, 200));
    return image;
}

// The largest difference of one channel between two images of the same size.
int copyDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

TEST(DrawnOnceTest, CopiesLeaveThePixelsOfADirectPaint) {
    const struct {
        QSize widget;
        QSizeF box;
        qreal ratio;
    } cases[] = {{{40, 30}, {30.5, 20.25}, 1}, {{40, 30}, {30.5, 20.25}, 2}, {{120, 60}, {111, 51}, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        QImage direct = pageImage(c.widget, c.ratio);
        {
            QPainter painter(&direct);
            paintFrame(painter, c.box);
        }
        const QString key = QStringLiteral("test|%1|%2").arg(c.box.width()).arg(c.box.height());
        int drawn = 0;
        for (int paint = 0; paint < 2; ++paint) {
            QImage copied = pageImage(c.widget, c.ratio);
            {
                QPainter painter(&copied);
                paintDrawnOnce(painter, key, c.widget, c.ratio, [&](QPainter& on) {
                    ++drawn;
                    paintFrame(on, c.box);
                });
            }
            // Blending the picture onto the page rounds once more than painting onto it.
            EXPECT_LE(copyDifference(direct, copied), 2) << "paint " << paint;
        }
        EXPECT_EQ(drawn, 1);
    }
}

}  // namespace
