// The drag handle of the field overlay.
#include "process_screens/viewer_overlays/manipulating_draw.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmora::process {

// Turns mouse events on a small translucent widget into the owner's tap and drag callbacks. A left
// press remembers its global point; the moves after it either stay below the drag distance, so
// that the release reports a tap, or start a drag, whose release reports only its end. Global
// points keep the distances right even when the owner moves the handle under the pointer. A
// callback left unset is skipped.
ManipulatingDraw::ManipulatingDraw(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (_params.icon) {
        const int side = int(std::ceil(_params.iconSize));
        resize(side, side);
    } else {
        resize(int(std::ceil(std::max(_params.width, kMinSide))),
               int(std::ceil(std::max(_params.height, kMinSide))));
        setCursor(_params.cursor);
    }
}

void ManipulatingDraw::paintEvent(QPaintEvent*) {
    // The hit area is invisible; only an icon is drawn.
    if (!_params.icon) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    // The transform set last applies first to what is drawn: the centre moves to the origin, the
    // turn happens there, and the centre moves back.
    painter.translate(box.center());
    painter.rotate(-_params.rotation);
    painter.translate(-box.center());
    painter.setFont(_params.icon->qfont(int(_params.iconSize)));
    painter.setPen(_params.iconColor);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&_params.icon->codePoint, 1));
}

void ManipulatingDraw::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _dragging = false;
    _pressAt = event->globalPosition();
    if (_params.onTapDown) _params.onTapDown(event->position());
}

void ManipulatingDraw::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    const QPointF at = event->globalPosition();
    if (!_dragging) {
        // A press becomes a drag once the pointer has moved the platform's drag distance.
        if ((at - _pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        _dragging = true;
        // Measured from the press, so the first report includes the way covered before the drag
        // began: pressed at x 100 and first past the threshold at 112, dx is 12.
        _init = _pressAt;
        update();
    }
    const QPointF delta = at - *_init;
    _init = at;
    if (_params.onDrag) _params.onDrag(delta.x(), delta.y());
}

void ManipulatingDraw::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        if (_params.onDragEnd) _params.onDragEnd();
        return;
    }
    if (_params.onTapUp) _params.onTapUp(event->position());
    if (_params.onTap) _params.onTap();
}

}  // namespace velmora::process
