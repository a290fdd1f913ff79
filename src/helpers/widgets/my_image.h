// A brand image shown at a given logical width (the height follows the image's proportions unless
// given), sharp on high-density screens.
#pragma once

#include <QLabel>
#include <optional>

namespace velmora {

class MyImage : public QLabel {
    Q_OBJECT
public:
    MyImage(const QString& assetPath, int width, std::optional<int> height = {}, QWidget* parent = nullptr);
    const QString& assetPath() const { return _assetPath; }
    bool isLoaded() const { return _loaded; }

private:
    QString _assetPath;
    bool _loaded = false;
};

}  // namespace velmora
