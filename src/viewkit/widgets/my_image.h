// A brand image shown at a given logical width (the height follows the image's proportions unless
// given; with both given the image keeps its aspect, centred in the box), sharp on high-density screens:
// it draws the brand's "@2x" variant where the screen has more than one pixel per logical pixel.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <optional>

namespace velmora {

class MyImage : public QLabel {
    Q_OBJECT
public:
    MyImage(const QString& assetPath, int width, std::optional<int> height = {}, QWidget* parent = nullptr);
    const QString& assetPath() const { return _assetPath; }
    bool isLoaded() const { return _loaded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The image for a device of this pixel ratio, loaded once per ratio.
    const QPixmap& image(qreal devicePixelRatio);

    QString _assetPath;
    bool _loaded = false;
    QPixmap _plain;
    std::optional<QPixmap> _dense;
};

}  // namespace velmora
