// Helpers of the image tests: solid pictures whose colour shows where a composer drew them, and the
// bounding box of the pixels of one ink.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QRect>

namespace velmora::test {

inline QByteArray encodeImage(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray solidImage(int width, int height, QRgb colour, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(colour));
    return encodeImage(image, format);
}

// A transparent picture of `size` with the rectangle `ink` filled with `colour`.
inline QByteArray inkedImage(QSize size, QRect ink, QRgb colour = 0xFF000000) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) image.setPixel(x, y, colour);
    return encodeImage(image);
}

inline QImage decodeArgb(const QByteArray& bytes) {
    return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

inline bool isRedInk(QRgb p) {
    return qAlpha(p) > 200 && qRed(p) > 200 && qBlue(p) < 60 && qGreen(p) < 60;
}
inline bool isBlueInk(QRgb p) {
    return qAlpha(p) > 128 && qBlue(p) > 128 && qRed(p) < 100;
}
inline bool isOpaqueInk(QRgb p) {
    return qAlpha(p) > 128;
}
// Text and lines on a page: opaque and dark, whatever their hue.
inline bool isDarkInk(QRgb p) {
    return qAlpha(p) > 128 && qGray(p) < 128;
}

// Bounding box of the pixels within `area` (the whole image when null) that pass `test`.
inline QRect inkBox(const QImage& image, bool (*test)(QRgb), QRect area = QRect()) {
    if (area.isNull()) area = image.rect();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace velmora::test
