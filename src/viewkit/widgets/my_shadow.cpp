// Shadow numbers.
#include "viewkit/widgets/my_shadow.h"

namespace velmora {
namespace {

// Derives a shadow's geometry from its elevation and position, and writes shadows and positions as
// text. The constructor computes spread, blur and offset once, and toString prints the stored
// values. Both name tables are indexed by the position's enum value, so they must follow its
// order.
QString number(double v) {
    // Whole numbers as "3.0", like the rest of the program's texts of doubles.
    return v == static_cast<qint64>(v) ? QString::number(static_cast<qint64>(v)) + QStringLiteral(".0")
                                       : QString::number(v);
}

const char* enumName(MyShadowPosition p) {
    static const char* names[] = {"topLeft",     "top",        "topRight", "centerLeft", "center",
                                  "centerRight", "bottomLeft", "bottom",   "bottomRight"};
    return names[static_cast<int>(p)];
}

}  // namespace

QString labelOf(MyShadowPosition position) {
    // The readable counterpart of the names in enumName, with one entry per position in the same
    // order.
    static const char* labels[] = {"Top Left",     "Top",         "Top Right", "Center Left", "Center",
                                   "Center Right", "Bottom Left", "Bottom",    "Bottom Right"};
    return QString::fromLatin1(labels[static_cast<int>(position)]);
}

// Elevation 3 gives a spread of 0.375 and a blur of 6.
MyShadow::MyShadow(double e, MyShadowPosition p, std::optional<QColor> c, bool dark)
    : elevation(e),
      spreadRadius(e / 8),
      blurRadius(e * 2),
      position(p),
      color(std::move(c)),
      darkShadow(dark) {
    // Positive y points down, so the top positions use a negative y.
    switch (p) {
        case MyShadowPosition::topLeft:
            offset = {-e, -e};
            break;
        case MyShadowPosition::top:
            offset = {0, -e};
            break;
        case MyShadowPosition::topRight:
            offset = {e, -e};
            break;
        case MyShadowPosition::centerLeft:
            // The side positions also drop by a quarter of the elevation: 8 gives (-8, 2).
            offset = {-e, e / 4};
            break;
        case MyShadowPosition::center:
            offset = {0, 0};
            break;
        case MyShadowPosition::centerRight:
            offset = {e, e / 4};
            break;
        case MyShadowPosition::bottomLeft:
            offset = {-e, e};
            break;
        case MyShadowPosition::bottom:
            // With the default elevation of 3 the shadow falls straight down by (0, 3).
            offset = {0, e};
            break;
        case MyShadowPosition::bottomRight:
            offset = {e, e};
            break;
    }
}

// Elevation 3 prints as "3.0" and its spread as "0.375", while offsets are cut to one decimal. The
// colour prints as #AARRGGBB, or null when unset, and alpha is a separate whole number.
QString MyShadow::toString() const {
    return QStringLiteral("MyShadow{alpha: ") + QString::number(alpha) + QStringLiteral(", elevation: ") +
           number(elevation) + QStringLiteral(", spreadRadius: ") + number(spreadRadius) +
           QStringLiteral(", blurRadius: ") + number(blurRadius) + QStringLiteral(", offset: Offset(") +
           QString::number(offset.x(), 'f', 1) + QStringLiteral(", ") + QString::number(offset.y(), 'f', 1) +
           QStringLiteral("), position: MyShadowPosition.") + QString::fromLatin1(enumName(position)) +
           QStringLiteral(", color: ") + (color ? color->name(QColor::HexArgb) : QStringLiteral("null")) +
           QStringLiteral(", darkShadow: ") +
           (darkShadow ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("}");
}

}  // namespace velmora
