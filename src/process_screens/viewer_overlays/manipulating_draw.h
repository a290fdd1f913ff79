// A drag handle of the field overlay: an invisible hit area with its cursor, or an icon drawn turned,
// that reports to its owner every pointer move of a drag as the distance since the previous report, the
// end of the drag, and taps (down, up and the tap itself when the press did not become a drag).
#pragma once

#include <QColor>
#include <QCursor>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/brand/abstract_color.h"
#include "core/brand/abstract_image.h"

namespace velmora::process {

class ManipulatingDraw : public QWidget {
public:
    // The smallest side of the hit area.
    static constexpr double kMinSide = 5;

    struct Params {
        std::function<void(double dx, double dy)> onDrag;
        std::function<void()> onDragEnd;
        std::function<void()> onTap;
        std::function<void(QPointF)> onTapUp;
        std::function<void(QPointF)> onTapDown;
        // Size of the hit area; each side at least kMinSide.
        double width = 0;
        double height = 0;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        // Drawn instead of the hit area; the handle then sets no cursor of its own.
        std::optional<IconGlyph> icon;
        QColor iconColor = QColor::fromRgba(palette::kGreen);
        // Degrees; the icon is drawn turned by minus this angle about its centre.
        double rotation = 0;
        double iconSize = 35;
    };

    explicit ManipulatingDraw(Params params, QWidget* parent = nullptr);

    // The global pointer position of the last report; none before the first drag.
    std::optional<QPointF> initPosition() const { return _init; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Params _params;
    std::optional<QPointF> _init;
    QPointF _pressAt;
    bool _pressed = false;
    bool _dragging = false;
};

}  // namespace velmora::process
