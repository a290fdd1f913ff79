// Brand images.
#include "helpers/widgets/my_image.h"

#include <QGuiApplication>

#include "brand/config/brand_image.h"

namespace velmora {

// Looks the picture up once, at construction, fixes the label's size from it and shows a copy
// scaled to physical pixels.
MyImage::MyImage(const QString& assetPath, int width, std::optional<int> height, QWidget* parent)
    : QLabel(parent), _assetPath(assetPath) {
    const QPixmap image = BrandImage::pixmap(assetPath);
    _loaded = !image.isNull();
    // A 400 x 100 image at width 120 gets height 30; one that did not load gets a square.
    const int h =
        height ? *height : (_loaded ? qRound(double(width) * image.height() / image.width()) : width);
    setFixedSize(width, h);
    if (!_loaded) return;
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap scaled = image.scaled(QSize(width, h) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
    setAlignment(Qt::AlignCenter);
}

}  // namespace velmora
