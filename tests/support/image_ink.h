// Helpers of the image tests: solid pictures whose colour shows where a composer drew them, the bounding
// box of the pixels of one ink, and the contrast of two colours.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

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

// A PNG of noise of exactly `size` bytes (from about 950,000 up; none below): the picture, padded with a
// private ancillary chunk before its end, which readers skip. `seed` varies the noise.
inline QByteArray pngOfExactly(qint64 size, quint32 seed = 11) {
    QImage noise(560, 560, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u));
    QByteArray png = encodeImage(noise);
    const qint64 pad = size - png.size() - 12;
    if (pad < 0) return {};
    const QByteArray body = QByteArray("paDd") + QByteArray(pad, 'x');
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : body) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const auto bigEndian = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    png.insert(png.size() - 12, bigEndian(quint32(pad)) + body + bigEndian(crc));
    return png;
}

// The contrast ratio of two colours, as the web's accessibility guidance measures it (1 to 21; text wants
// 4.5 at least).
inline double contrastRatio(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace velmora::test
