// Brand images.
#include "viewkit/widgets/my_image.h"

#include <QPainter>
#include <cmath>

#include "core/brand/brand_image.h"

namespace velmora {

// Shows a pixmap loaded at construction and swaps in a denser one when painting needs it. The
// constructor fixes the size, and each paint picks a source, scales it to fit and centres it.
MyImage::MyImage(const QString& assetPath, int width, std::optional<int> height, QWidget* parent)
    : QLabel(parent), _assetPath(assetPath), _plain(BrandImage::pixmap(assetPath)) {
    _loaded = !_plain.isNull();
    // A 400 x 100 image at width 200 gets height 50; a failed load gives a square and avoids
    // dividing by zero.
    const int h =
        height ? *height : (_loaded ? qRound(double(width) * _plain.height() / _plain.width()) : width);
    setFixedSize(width, h);
}

const QPixmap& MyImage::image(qreal devicePixelRatio) {
    if (devicePixelRatio <= 1.0) return _plain;
    if (!_dense) _dense = BrandImage::pixmap(_assetPath, devicePixelRatio);
    // A missing dense variant is remembered as a null pixmap, so it is not looked up again.
    return _dense->isNull() ? _plain : *_dense;
}

void MyImage::paintEvent(QPaintEvent*) {
    if (!_loaded) return;
    QPainter painter(this);
    // The pixels per logical pixel where this paint lands: the screen's, or a grab's or print's.
    const QTransform device = painter.deviceTransform();
    // The length of the transformed horizontal unit vector stays right under rotation, where m11
    // alone would shrink.
    const QPixmap& source = image(std::hypot(device.m11(), device.m12()));
    const QSizeF drawn = source.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF box(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(box, source, QRectF(source.rect()));
}

}  // namespace velmora
