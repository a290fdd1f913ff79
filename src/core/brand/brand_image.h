// The brand's images and icons; the same values as the abstract holder, plus loading an asset image.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "core/brand/abstract_image.h"

namespace velmora {

class BrandImage : public AbstractImage {
public:
    static const BrandImage& instance() {
        static const BrandImage image;
        return image;
    }

    // The image of an asset path ("brand/assets/logo/velmora-w350.png") for a screen of the given device
    // pixel ratio; a null pixmap when missing. Above 1 it takes, by Qt's naming of high-density images,
    // the "@2x" variant ("velmora-w350@2x.png", "@3x" first on a screen of ratio 3) when the brand ships
    // one, marked with its ratio so that it draws at the same logical size as the plain image.
    static QPixmap pixmap(const QString& assetPath, qreal devicePixelRatio = 1.0);
    // The plain image and its high-density variants together, for the window and other icons.
    static QIcon icon(const QString& assetPath);
    // The asset path of the "@<ratio>x" variant of an image.
    static QString variantPath(const QString& assetPath, int ratio);
};

}  // namespace velmora
