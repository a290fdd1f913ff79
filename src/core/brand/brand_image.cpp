// Brand image loading.
#include "core/brand/brand_image.h"

#include <QtMath>

#include "core/brand/assets.h"

namespace velmora {
namespace {

// The brand ships 1x and 2x images; a request above that takes the 2x one.
constexpr int kLargestVariant = 2;

QPixmap load(const QString& assetPath) {
    QPixmap image;
    try {
        image.loadFromData(readAsset(assetPath));
    } catch (const AssetException&) {
        // A missing image shows nothing; the screens keep their layout.
    }
    return image;
}

}  // namespace

QString BrandImage::variantPath(const QString& assetPath, int ratio) {
    const qsizetype dot = assetPath.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = assetPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype cut = dot > slash ? dot : assetPath.size();
    return assetPath.left(cut) + QStringLiteral("@%1x").arg(ratio) + assetPath.mid(cut);
}

QPixmap BrandImage::pixmap(const QString& assetPath, qreal devicePixelRatio) {
    for (int ratio = qMin(qCeil(devicePixelRatio - 1e-6), kLargestVariant); ratio >= 2; --ratio) {
        QPixmap variant = load(variantPath(assetPath, ratio));
        if (variant.isNull()) continue;
        variant.setDevicePixelRatio(ratio);
        return variant;
    }
    return load(assetPath);
}

QIcon BrandImage::icon(const QString& assetPath) {
    QIcon icon;
    for (int ratio = 1; ratio <= kLargestVariant; ++ratio) {
        const QPixmap image = pixmap(assetPath, ratio);
        if (!image.isNull() && image.devicePixelRatio() == ratio) icon.addPixmap(image);
    }
    return icon;
}

}  // namespace velmora
