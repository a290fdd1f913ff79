// Brand image loading.
#include "brand/config/brand_image.h"

#include "helpers/utils/assets.h"

namespace velmora {

QPixmap BrandImage::pixmap(const QString& assetPath) {
    QPixmap image;
    try {
        image.loadFromData(readAsset(assetPath));
    } catch (const AssetException&) {
        // A missing image shows nothing; the screens keep their layout.
    }
    return image;
}

}  // namespace velmora
