// The kit's keyboard focus ring.
#include "viewkit/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include "viewkit/widgets/foreign_object.h"

namespace velmora {
namespace {

// The ring itself: a child of the focused widget's parent, laid over the widget, never taking the
// pointer.
class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FocusRing"));
        // The ring lies over the widget it marks, so clicks have to pass through to that widget.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel in, half the width of the 2-pixel pen, so that the stroke is not clipped at
        // the edge.
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QColor::fromRgba(FocusRing::kColor), 2));
        painter.drawRoundedRect(outer, 5, 5);
        painter.setPen(QPen(Qt::white, 1));
        // The blue stroke reaches 1 pixel inside its path. A 1-pixel line centred 1.5 pixels in
        // covers the next pixel, so the two touch without overlapping.
        painter.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
};

FocusRing* instancePointer = nullptr;
ButtonKeys* buttonKeys = nullptr;

// OtherFocusReason counts as keyboard because it is the default reason of setFocus(), which is how
// code moves the focus.
bool fromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

}  // namespace

FocusRing::FocusRing() : QObject(qApp) {
    setObjectName(QStringLiteral("FocusRing"));
    qApp->installEventFilter(this);
}

void FocusRing::install() {
    if (!instancePointer && qApp) instancePointer = new FocusRing;
}

QWidget* FocusRing::target() {
    return instancePointer ? instancePointer->_target.data() : nullptr;
}

QWidget* FocusRing::ring() {
    return instancePointer && instancePointer->_ring && instancePointer->_ring->isVisible()
               ? instancePointer->_ring.data()
               : nullptr;
}

// Watches the events of the whole application and returns false throughout, so that no widget
// loses an event to the ring. A focus change picks or clears the target; the other events only
// keep the ring in step with it.
bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (!isWidgetObject(watched)) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::FocusIn: {
            if (widget->isWindow() || widget->property("focusRing") == QVariant(false)) {
                drop();
                break;
            }
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (fromKeyboard(reason)) {
                _keyboardFocus = widget;
                follow(widget);
            } else if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) &&
                       _keyboardFocus == widget) {
                follow(widget);
            } else {
                _keyboardFocus = nullptr;
                drop();
            }
            break;
        }
        case QEvent::FocusOut:
            // Only the target is cleared here. _keyboardFocus stays, since the FocusIn that
            // follows a window's return is compared with it.
            if (widget == _target) drop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
            // The ring is a sibling of the target and does not move with it. Raising the ring
            // inside place() sends its event to the ring, not to the target, so this does not
            // loop.
            if (widget == _target) place();
            break;
        case QEvent::Show:
            if (widget == _target) place();
            break;
        case QEvent::Hide:
            if (widget == _target && _ring) _ring->hide();
            break;
        case QEvent::ParentChange:
            if (widget == _target) follow(widget);
            break;
        default:
            break;
    }
    return false;
}

// Makes the widget the target and moves the ring to the widget's parent. The ring is destroyed
// along with a parent that is deleted; the QPointer is then null and a new ring is made here.
void FocusRing::follow(QWidget* widget) {
    _target = widget;
    QWidget* parent = widget->parentWidget();
    if (!parent) {
        drop();
        return;
    }
    if (!_ring)
        _ring = new RingWidget(parent);
    else if (_ring->parentWidget() != parent)
        _ring->setParent(parent);
    // setParent() hides a widget, so place() is also what makes a moved ring visible again.
    place();
}

void FocusRing::drop() {
    _target = nullptr;
    if (_ring) _ring->hide();
}

void FocusRing::place() {
    if (!_target || !_ring) return;
    // The target is kept while hidden, so its next Show event brings the ring back.
    if (!_target->isVisible()) {
        _ring->hide();
        return;
    }
    // Around the widget where the parent leaves room, on its edge where it does not.
    const QRect area =
        _target->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin) & _ring->parentWidget()->rect();
    // For example, a 100 by 30 widget in its parent's top left corner gets a ring area at (0, 0)
    // of 103 by 33: the margin is lost on the two sides without room.
    _ring->setGeometry(area);
    _ring->show();
    _ring->raise();
    _ring->update();
}

ButtonKeys::ButtonKeys() : QObject(qApp) {
    setObjectName(QStringLiteral("ButtonKeys"));
    qApp->installEventFilter(this);
}

void ButtonKeys::install() {
    if (!buttonKeys && qApp) buttonKeys = new ButtonKeys;
}

// Turns a plain Return or Enter into a click and consumes the key. Everything else is passed on
// untouched.
bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat is left out so that a held key clicks once. The keypad modifier is masked off
    // because the keypad's Enter carries it.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat() ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!isWidgetObject(watched)) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled()) return false;
    // QPushButton itself clicks on Return and Enter when it is an auto-default or default button,
    // so those are left to Qt.
    if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    button->click();
    return true;
}

QToolButton* makeActionTabStop(QLineEdit* field, QAction* action) {
    // The field draws the action as a tool button of its own that takes no focus.
    QToolButton* button = nullptr;
    // Relies on the field's button being its direct child with the action as its default action.
    for (QToolButton* candidate : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (candidate->defaultAction() == action) button = candidate;
    if (!button) return nullptr;
    button->setFocusPolicy(Qt::TabFocus);
    const auto name = [button, action] { button->setAccessibleName(action->toolTip()); };
    name();
    // With the button as context object, the connection ends when the button is destroyed, so the
    // lambda cannot run on a dead button.
    QObject::connect(action, &QAction::changed, button, name);
    QWidget::setTabOrder(field, button);
    return button;
}

}  // namespace velmora
