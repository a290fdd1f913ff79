// A composed signature appearance (a PNG of some thousand pixels) shown in a box a few dozen pixels high:
// scaled once by averaging its pixels, so that the name and the text lines stay legible, where a
// painter's own scaling would drop most of the pixels and break the strokes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace velmora {

class PreviewImage {
public:
    // `png` decoded and made `size` logical pixels large at `devicePixelRatio` (the result carries the
    // ratio); a null image when the bytes do not decode or the size is empty. The last few results are
    // kept, so a box that paints again costs no decoding.
    static QImage scaled(const QByteArray& png, QSizeF size, qreal devicePixelRatio);
    // The same for an image already decoded (kept under its cache key).
    static QImage scaled(const QImage& image, QSizeF size, qreal devicePixelRatio);
    // The image's size in pixels (decoded once, kept like the scaled ones); invalid when it does not
    // decode.
    static QSize sourceSize(const QByteArray& png);
    // Draws `png` scaled into `target` (logical pixels) with the painter's device ratio.
    static void draw(QPainter& painter, const QRectF& target, const QByteArray& png);
};

}  // namespace velmora
