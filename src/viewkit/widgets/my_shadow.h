// A box shadow derived from an elevation and one of nine positions.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <optional>

namespace velmora {

// Nine anchor positions and the shadow values computed from them; the enumerators' order is also
// the index into the name tables.
enum class MyShadowPosition {
    topLeft,
    top,
    topRight,
    centerLeft,
    center,
    centerRight,
    bottomLeft,
    bottom,
    bottomRight
};

QString labelOf(MyShadowPosition position);

class MyShadow {
public:
    explicit MyShadow(double elevation = 3, MyShadowPosition position = MyShadowPosition::bottom,
                      std::optional<QColor> color = {}, bool darkShadow = false);

    int alpha = 25;
    double elevation;
    // Set once by the constructor, like the blur and offset: changing the elevation afterwards
    // does not update them.
    double spreadRadius;
    double blurRadius;
    QPointF offset;
    MyShadowPosition position;
    std::optional<QColor> color;
    bool darkShadow;

    QString toString() const;
};

}  // namespace velmora
