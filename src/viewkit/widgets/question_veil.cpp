// The veil of a question over its window.
#include "viewkit/widgets/question_veil.h"

#include <QEvent>
#include <QMouseEvent>

#include "core/brand/abstract_color.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora {

QuestionVeil::QuestionVeil(QWidget* parent) : QWidget(parent) {
    parent->installEventFilter(this);
}

bool QuestionVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void QuestionVeil::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void QuestionVeil::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora
