// A filled form as the program's window showed it and as its signed copy draws it: the boxes of the form's
// widgets, found in the window's image where the viewer put the page, set beside the same boxes of the
// signed copy drawn by Poppler (the library the program's viewer draws with) at the window's scale; and
// whether Poppler, MuPDF and Ghostscript draw a value inside each box of the signed copy.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "support/pdf_renderers.h"
#include "support/test_env.h"

namespace velmora::test {

// The boxes of the widgets of a one-page `pdf` (their /Rect) in page units: points from the top-left corner
// of a page `pageHeight` points high.
inline std::vector<QRectF> widgetBoxesOnPage(const QByteArray& pdf, double pageHeight) {
    static const QRegularExpression rectOf(
        QStringLiteral("/Rect\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    std::vector<QRectF> boxes;
    for (const QRegularExpressionMatch& r : rectOf.globalMatch(QString::fromLatin1(pdf))) {
        const double x1 = r.captured(1).toDouble(), y1 = r.captured(2).toDouble();
        const double x2 = r.captured(3).toDouble(), y2 = r.captured(4).toDouble();
        if (x2 > x1 && y2 > y1) boxes.emplace_back(x1, pageHeight - y2, x2 - x1, y2 - y1);
    }
    return boxes;
}

// Pixels (whole ones) of `box` (in units that `scale` turns into pixels), grown by `grow` pixels.
inline QRect pixelsOf(const QRectF& box, double scale, int grow = 0) {
    return QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale)
        .toAlignedRect()
        .adjusted(-grow, -grow, grow, grow);
}

// The share of the pixels of `inside` (a part of two images of one size) whose grey differs by more than a
// quarter of its range between `a` and `b`, with `b` moved by at most a pixel each way where that differs
// least: two drawings at a scale that is not whole may round the field's place a pixel apart.
inline double differingGreyShare(const QImage& a, const QImage& b, const QRect& inside) {
    int least = inside.width() * inside.height();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int differing = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QPoint moved(x + dx, y + dy);
                    const int other = b.rect().contains(moved) ? qGray(b.pixel(moved)) : 255;
                    if (std::abs(qGray(a.pixel(x, y)) - other) > 64) ++differing;
                }
            least = std::min(least, differing);
        }
    const int all = inside.width() * inside.height();
    return all > 0 ? double(least) / all : 0;
}

// Whether `image` draws anything darker than a light grey in `box`.
inline bool inksIn(const QImage& image, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

// `window` is the program's window as the rig grabbed it while it showed the unsigned form; `pageToWindow`
// takes page units of the form's page to the window's pixels (the viewer's zoom and place). `signedPdf`
// (one page) is the saved copy. Each box of `boxes` (page units):
// - showed a value in the window (ink inside its border);
// - is drawn by Poppler in the signed copy, at the window's scale, as the window showed it: inside the
//   border, at most 5% of the pixels differ by more than a quarter of the grey range (the window's crop
//   scaled to the same size; the two draw with one library but scale, round and smooth a little otherwise);
// - holds ink inside its border in Poppler's, MuPDF's and Ghostscript's drawings of the signed copy.
// Writes, under `outputDir`: the signed copy drawn by each renderer, and each box side by side (window
// above, Poppler's drawing of the signed copy below); prints the measured shares.
inline void expectFieldsDrawnAsShown(const QImage& window, const QTransform& pageToWindow,
                                     const std::vector<QRectF>& boxes, const QByteArray& signedPdf,
                                     const QString& outputDir) {
    ASSERT_FALSE(boxes.empty());
    const double zoom = pageToWindow.m11();
    const int dpi = int(std::lround(72 * zoom));
    const Drawing poppler = draw(Renderer::poppler, signedPdf, dpi);
    ASSERT_TRUE(poppler.opened);
    const QImage saved = poppler.pages[0].convertToFormat(QImage::Format_RGB32);
    saved.save(outputDir + QStringLiteral("/saved-copy-poppler.png"));
    const QImage shown = window.convertToFormat(QImage::Format_RGB32);
    QString measured;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("widget %1").arg(i + 1).toStdString());
        const QRect inWindow = pageToWindow.mapRect(boxes[i]).toAlignedRect();
        ASSERT_TRUE(shown.rect().contains(inWindow)) << "the field lies outside the window's image";
        const QRect inSaved = pixelsOf(boxes[i], dpi / 72.0);
        ASSERT_TRUE(saved.rect().contains(inSaved));
        const QImage seen =
            shown.copy(inWindow).scaled(inSaved.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage drawn = saved.copy(inSaved);
        // Inside the border (two pixels at 72 dpi) the value, if any.
        const int border = int(std::ceil(2 * dpi / 72.0));
        const QRect inside = seen.rect().adjusted(border, border, -border, -border);
        EXPECT_TRUE(inksIn(seen, inside)) << "the window showed no value in the field";
        EXPECT_TRUE(inksIn(drawn, inside)) << "Poppler draws no value in the signed copy's field";
        const double share = differingGreyShare(seen, drawn, inside);
        EXPECT_LE(share, 0.05);
        measured += QStringLiteral(" widget %1 %2%").arg(i + 1).arg(share * 100, 0, 'f', 1);
        QImage pair(seen.width(), seen.height() * 2 + 4, QImage::Format_RGB32);
        pair.fill(Qt::red);
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                pair.setPixel(x, y, seen.pixel(x, y));
                pair.setPixel(x, y + seen.height() + 4, drawn.pixel(x, y));
            }
        pair.save(outputDir + QStringLiteral("/field-%1-window-above-saved-below.png").arg(i + 1));
    }
    for (const Renderer renderer : {Renderer::mupdf, Renderer::ghostscript, Renderer::poppler}) {
        SCOPED_TRACE(rendererName(renderer));
        const Drawing drawing = renderer == Renderer::poppler ? poppler : draw(renderer, signedPdf, dpi);
        ASSERT_TRUE(drawing.opened);
        const QImage page = drawing.pages[0].convertToFormat(QImage::Format_RGB32);
        if (renderer != Renderer::poppler)
            page.save(outputDir + QStringLiteral("/saved-copy-%1.png")
                                      .arg(QString::fromLatin1(rendererName(renderer)).toLower()));
        const int border = int(std::ceil(2 * dpi / 72.0));
        for (const QRectF& box : boxes)
            EXPECT_TRUE(inksIn(page, pixelsOf(box, dpi / 72.0).adjusted(border, border, -border, -border)))
                << "no value drawn in the field at " << box.x() << "," << box.y();
    }
    std::cout << "[ drawn    ] of the pixels of each field, the share Poppler draws in the signed copy "
                 "otherwise than the window showed:"
              << measured.toStdString() << std::endl;
}

// The window shows the fields of `boxes` (page units) in `after` as it did in `before`, each image with its
// own place and zoom of the page: inside each field's border, at most 2% of the pixels differ by more than
// a quarter of the grey range.
inline void expectWindowShowsFieldsAlike(const QImage& before, const QTransform& beforeToWindow,
                                         const QImage& after, const QTransform& afterToWindow,
                                         const std::vector<QRectF>& boxes) {
    const QImage was = before.convertToFormat(QImage::Format_RGB32);
    const QImage is = after.convertToFormat(QImage::Format_RGB32);
    const int border = int(std::ceil(2 * beforeToWindow.m11()));
    for (const QRectF& box : boxes) {
        const QRect then = beforeToWindow.mapRect(box).toAlignedRect();
        const QRect now = afterToWindow.mapRect(box).toAlignedRect();
        ASSERT_TRUE(was.rect().contains(then) && is.rect().contains(now));
        const QImage seen = was.copy(then);
        const QImage shown =
            is.copy(now).scaled(then.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(differingGreyShare(seen, shown, seen.rect().adjusted(border, border, -border, -border)),
                  0.02)
            << "the field at " << box.x() << "," << box.y() << " shows otherwise";
    }
}

}  // namespace velmora::test
