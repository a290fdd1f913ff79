// Empty spacing boxes.
#include "viewkit/widgets/my_spacing.h"

#include <cmath>

namespace velmora {

// Makes parentless boxes fixed along one axis, rounded to the nearest whole pixel (7.5 gives 8),
// and free to grow along the other.
QWidget* MySpacing::width(double v) {
    auto* box = new QWidget;
    box->setFixedWidth(static_cast<int>(std::lround(v)));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    return box;
}

QWidget* MySpacing::height(double v) {
    auto* box = new QWidget;
    box->setFixedHeight(static_cast<int>(std::lround(v)));
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return box;
}

}  // namespace velmora
