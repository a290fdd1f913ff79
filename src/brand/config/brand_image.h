// The brand's images and icons; the same values as the abstract holder, plus loading an asset image.
#pragma once

#include <QPixmap>

#include "helpers/theme/abstract_image.h"

namespace velmora {

class BrandImage : public AbstractImage {
public:
    static const BrandImage& instance() {
        static const BrandImage image;
        return image;
    }

    // The image of an asset path ("brand/assets/logo/velmora-w350.png"); a null pixmap when missing.
    static QPixmap pixmap(const QString& assetPath);
};

}  // namespace velmora
