#include "viewkit/widgets/preview_image.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <list>

namespace velmora {

namespace {

struct Kept {
    size_t hash;
    qsizetype bytes;
    QSize pixels;
    QImage image;
};

// The most recent results first; a handful covers the fields and previews on a screen.
std::list<Kept>& kept() {
    static std::list<Kept> list;
    return list;
}
constexpr std::size_t kKept = 24;

QImage* find(size_t hash, qsizetype bytes, QSize pixels) {
    auto& list = kept();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->hash == hash && it->bytes == bytes && it->pixels == pixels) {
            list.splice(list.begin(), list, it);
            return &list.front().image;
        }
    return nullptr;
}

QImage& keep(size_t hash, qsizetype bytes, QSize pixels, QImage image) {
    auto& list = kept();
    list.push_front({hash, bytes, pixels, std::move(image)});
    while (list.size() > kKept) list.pop_back();
    return list.front().image;
}

// The decoded image, kept under the pixel size (0, 0).
QImage decoded(const QByteArray& png, size_t hash) {
    if (QImage* found = find(hash, png.size(), QSize(0, 0))) return *found;
    QImage image = QImage::fromData(png);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return keep(hash, png.size(), QSize(0, 0), image);
}

}  // namespace

QImage PreviewImage::scaled(const QByteArray& png, QSizeF size, qreal devicePixelRatio) {
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    if (png.isEmpty() || pixels.isEmpty()) return QImage();
    const size_t hash = qHash(png);
    if (QImage* found = find(hash, png.size(), pixels)) return *found;
    const QImage source = decoded(png, hash);
    if (source.isNull()) return QImage();
    QImage image = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(devicePixelRatio);
    return keep(hash, png.size(), pixels, std::move(image));
}

QImage PreviewImage::scaled(const QImage& image, QSizeF size, qreal devicePixelRatio) {
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    if (image.isNull() || pixels.isEmpty()) return QImage();
    // A decoded image is told from bytes by its negative length.
    const size_t key = size_t(image.cacheKey());
    if (QImage* found = find(key, -1, pixels)) return *found;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(devicePixelRatio);
    return keep(key, -1, pixels, std::move(result));
}

QSize PreviewImage::sourceSize(const QByteArray& png) {
    if (png.isEmpty()) return QSize();
    const QImage source = decoded(png, qHash(png));
    return source.isNull() ? QSize() : source.size();
}

void PreviewImage::draw(QPainter& painter, const QRectF& target, const QByteArray& png) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = scaled(png, target.size(), ratio);
    if (!image.isNull()) painter.drawImage(target.topLeft(), image);
}

}  // namespace velmora
