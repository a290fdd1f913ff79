// The plain view of a process field.
#include "v3/widgets/field_outline_view.h"

#include <QPainter>

#include "v3/data/field_bean.h"

namespace velmora::process {

// Draws a process field as a bare frame: green while it is still to be signed, grey when its state
// is completed or cmd or when there is no field. Mouse events pass through to what lies beneath.
FieldOutlineView::FieldOutlineView(std::shared_ptr<FieldBean> field, QWidget* parent)
    : QWidget(parent), _field(std::move(field)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FieldOutlineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool toSign = _field && _field->state != FieldState::completed && _field->state != FieldState::cmd;
    painter.setPen(QPen(QColor::fromRgba(toSign ? 0xFF1E8B3C : 0xFF9A9696), 2));
    // The pen is 2 wide and centred on the line, so an inset of 1 keeps the whole stroke inside
    // the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QWidget* FieldOutlineViewFactory::createFieldView(std::shared_ptr<FieldBean> field, QWidget* parent) {
    return new FieldOutlineView(std::move(field), parent);
}

}  // namespace velmora::process
