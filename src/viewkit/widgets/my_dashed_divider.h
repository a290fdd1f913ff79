// A horizontal dashed line: as many dashes as fit, spread with equal gaps from edge to edge.
#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include "core/brand/abstract_color.h"

namespace velmora {

class MyDashedDivider : public QWidget {
    Q_OBJECT
public:
    explicit MyDashedDivider(QColor color = QColor(palette::kDividerGrey), double height = 1,
                             double dashWidth = 6, double dashSpace = 4, QWidget* parent = nullptr);

    // The dashes drawn within a width.
    static QList<QRectF> dashes(double width, double height, double dashWidth, double dashSpace);

    double dashHeight() const { return _height; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    double _height;
    double _dashWidth;
    double _dashSpace;
};

}  // namespace velmora
