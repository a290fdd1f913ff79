// Dashed divider.
#include "viewkit/widgets/my_dashed_divider.h"

#include <QPainter>
#include <cmath>

namespace velmora {

MyDashedDivider::MyDashedDivider(QColor color, double height, double dashWidth, double dashSpace,
                                 QWidget* parent)
    : QWidget(parent), _color(color), _height(height), _dashWidth(dashWidth), _dashSpace(dashSpace) {
    // Rounded up to whole pixels so that a fractional line is not cropped: a height of 1.5 takes
    // 2.
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The count comes from dash plus space, then the gap is widened to use up the rest. Width 100 with
// dashes of 6 and spaces of 4 gives 10 dashes and gaps of 40 / 9, so the last dash ends at 100.
// Widths 10 to 19 give one dash at the left, less gives none.
QList<QRectF> MyDashedDivider::dashes(double width, double height, double dashWidth, double dashSpace) {
    QList<QRectF> result;
    const int count = static_cast<int>(std::floor(width / (dashWidth + dashSpace)));
    if (count <= 0) return result;
    const double gap = count > 1 ? (width - count * dashWidth) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) result << QRectF(i * (dashWidth + gap), 0, dashWidth, height);
    return result;
}

void MyDashedDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const QRectF& dash : dashes(width(), _height, _dashWidth, _dashSpace))
        painter.fillRect(dash, _color);
}

}  // namespace velmora
