// A preset's image reduced to what a stamp shows.
#include "core/appearance/stamp_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/appearance/appearance_composer.h"

namespace velmora {

namespace {

// Quality -1 leaves the choice to the format's writer, which is how the PNG path calls it. A
// failed write raises std::runtime_error, so reduce() never hands back half-written bytes.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode the reduced image: " + writer.errorString().toStdString());
    return bytes;
}

// A reader over an image's bytes in memory.
struct ImageBytes {
    // The order matters: QBuffer ignores setData() once it is open, and the reader needs an open
    // device.
    explicit ImageBytes(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    // Declared before the reader, which keeps a pointer to it: members are destroyed in reverse
    // order, so the buffer outlives its reader.
    QBuffer buffer;
    QImageReader reader;
};

}  // namespace

// A 4000 x 3000 photo has scale 1875 / 4000 = 0.46875 and becomes 1875 x 1406 (1406.25 rounded). A
// 10000 x 2 strip would round to a height of 0, hence the floor of 1. An empty size is returned as
// it came, so the floor cannot give it a pixel.
QSize StampImage::reducedSize(QSize size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= kMaxSide || size.isEmpty()) return size;
    const double scale = double(kMaxSide) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

QImage StampImage::decode(const QByteArray& encoded) {
    ImageBytes bytes(encoded);
    // Taken from the header, so an oversized image is refused before memory is spent on its
    // pixels. The product is made in 64 bits: 50000 x 50000 is 2,500,000,000, beyond a 32-bit int.
    const QSize size = bytes.reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > AppearanceComposer::kMaxPixels)
        throw std::length_error("image too large to decode");
    QImage image = bytes.reader.read();
    if (image.isNull())
        throw std::runtime_error("cannot decode image: " + bytes.reader.errorString().toStdString());
    // Checked again on the real pixels, because some formats give no size before they are decoded
    // and so pass the first check.
    if (qint64(image.width()) * image.height() > AppearanceComposer::kMaxPixels)
        throw std::length_error("image too large to decode");
    return image;
}

// ARGB32 lets each pixel be read as a QRgb; an image without alpha becomes opaque and gives its
// whole rectangle.
QRect StampImage::inkBounds(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The box starts inside out, so the first inked pixel sets all four sides. If right is still
    // -1 at the end, no pixel had ink. Both corners are inclusive: one pixel at (3, 5) gives a 1 x
    // 1 box.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right >= 0 ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
}

QByteArray StampImage::reduce(const QByteArray& bytes) {
    // This reader only answers for the format and the header's size; decode() reads the same bytes
    // from the start with its own.
    ImageBytes read(bytes);
    const QByteArray format = read.reader.format();
    const QSize declared = read.reader.size();
    // Within the bound, as it is: its look and its bytes are what the person chose.
    if (declared.isValid() && reducedSize(declared) == declared) return bytes;
    const QImage source = decode(bytes);
    const QSize target = reducedSize(source.size());
    // Reached by an image whose header gave no size and which proves, once decoded, to be within
    // the bound.
    if (target == source.size()) return bytes;
    // The target already carries the proportions, so the scaling must hit it exactly and not work
    // them out again.
    QImage reduced = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (format == "jpeg" || format == "jpg")
        return encoded(reduced.convertToFormat(QImage::Format_RGB32), "jpeg", kPhotoQuality);
    // A scan in shades of grey keeps one channel (smooth scaling made it colour).
    if (!reduced.hasAlphaChannel() && source.isGrayscale())
        reduced = reduced.convertToFormat(QImage::Format_Grayscale8);
    else if (reduced.hasAlphaChannel())
        reduced = reduced.convertToFormat(QImage::Format_ARGB32);
    return encoded(reduced, "png");
}

}  // namespace velmora
