// Input decorations shared by screen states: the outlined input border and the compact density.
#pragma once

#include <QColor>

#include "viewkit/theme/app_theme.h"

namespace velmora {

struct OutlineInputBorderStyle {
    double radius = 4;
    double gapPadding = 4;
    double width = 1;
    QColor color;
};

struct VisualDensity {
    double horizontal = 0;
    double vertical = 0;
};

class UIMixin {
public:
    // Radius 4, gap 4, a 1-wide side in the kit theme's on-background colour at alpha 80.
    static OutlineInputBorderStyle outlineInputBorder() {
        QColor color = QColor::fromRgba(AppTheme::theme().colorScheme.onBackground);
        color.setAlpha(80);
        return {4, 4, 1, color};
    }
    static VisualDensity getCompactDensity() { return {-4, -4}; }
};

}  // namespace velmora
