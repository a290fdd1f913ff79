// Kit buttons.
#include "viewkit/widgets/my_button.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "viewkit/theme/app_theme.h"
#include "viewkit/widgets/my_constant.h"

namespace velmora {
namespace {

// Replaces the colour's alpha (0 to 255) instead of scaling it, and works on a copy, so the
// caller's colour is left as it was.
QColor alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

}  // namespace

// The enabled state follows the handler: a button made without onPressed starts disabled.
// setEnabled runs before the shadow effect exists, so the refreshShadow at the end is what gives
// the effect its first values.
MyButton::MyButton(MyButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), _options(std::move(options)) {
    auto* layout = new QHBoxLayout(this);
    const QMarginsF padding = _options.padding.value_or(QMarginsF(16, 8, 16, 8));
    layout->setContentsMargins(padding.toMargins());
    layout->setSpacing(0);
    if (_options.child) {
        // Lets the mouse reach the button through its content, so a child that handles clicks
        // itself cannot swallow the press.
        _options.child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_options.child, 0, Qt::AlignCenter);
    }
    setCursor(Qt::PointingHandCursor);
    setEnabled(static_cast<bool>(_options.onPressed));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_options.onPressed) _options.onPressed();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { refreshShadow(); });
    connect(this, &QAbstractButton::released, this, [this] { refreshShadow(); });
    if (_options.buttonType == MyButtonType::elevated) {
        auto* effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    refreshShadow();
}

// The enabled state is set anew from the handler, which overrides an earlier setEnabled call from
// outside.
void MyButton::setOnPressed(std::function<void()> onPressed) {
    _options.onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(_options.onPressed));
}

// Disabled wins over pressed, and pressed over hovered: an elevation of 4 gives 0, 8, 6 or, at
// rest, 4.
double MyButton::elevationFor(double elevation, bool enabled, bool pressed, bool hovered) {
    if (!enabled) return 0;
    if (pressed) return elevation * 2;
    if (hovered) return elevation * 1.5;
    return elevation;
}

QColor MyButton::mainColor() const {
    return _options.backgroundColor ? *_options.backgroundColor : QColor::fromRgba(ShellTheme::primary);
}

// A given splash colour keeps its own alpha. An elevated button is already filled with mainColor,
// on which a tint of the same colour would not show, so it takes onPrimary instead.
QColor MyButton::overlayColor() const {
    if (_options.splashColor) return *_options.splashColor;
    if (_options.buttonType == MyButtonType::elevated)
        return alpha(QColor::fromRgba(ShellTheme::onPrimary), 36);
    return alpha(mainColor(), 40);
}

double MyButton::currentElevation() const {
    return elevationFor(_options.elevation, isEnabled(), isDown(), _hovered);
}

double MyButton::radius() const {
    return _options.borderRadiusAll.value_or(MyConstant::constant().buttonRadius);
}

QSize MyButton::sizeHint() const {
    QSize size = layout() ? layout()->sizeHint() : QSize(64, 36);
    // Raises each side to at least 48 and leaves a larger one alone: 30x60 becomes 48x60.
    if (_options.tapTargetSize == MyTapTargetSize::padded) size = size.expandedTo(QSize(48, 48));
    return size;
}

// Turns currentElevation into the effect's values: an elevation of 4 gives a blur radius of 8 and
// a drop of 2 pixels, and 0 switches the effect off. The effect keeps what it was last given, so
// this has to run after a change of the enabled, down or hovered state.
void MyButton::refreshShadow() {
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect) return;
    const double e = currentElevation();
    effect->setEnabled(e > 0);
    effect->setBlurRadius(e * 2);
    effect->setOffset(0, e / 2);
    effect->setColor(alpha(_options.shadowColor.value_or(mainColor()), 90));
    update();
}

void MyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres, so it is drawn
    // sharp and stays within the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(area, radius(), radius());
    switch (_options.buttonType) {
        case MyButtonType::elevated:
            painter.fillPath(path, isEnabled() ? mainColor() : alpha(mainColor(), 100));
            break;
        case MyButtonType::outlined:
            painter.strokePath(path, QPen(_options.borderColor.value_or(mainColor()), 1));
            break;
        case MyButtonType::text:
            break;
    }
    if (isEnabled() && (isDown() || _hovered)) {
        QColor overlay = overlayColor();
        // Hovering shows the overlay at half the strength of a press: an alpha of 40 becomes 20.
        if (!isDown()) overlay.setAlpha(overlay.alpha() / 2);
        painter.fillPath(path, overlay);
    }
}

void MyButton::enterEvent(QEnterEvent* event) {
    // Set before refreshShadow, which reads it through currentElevation.
    _hovered = true;
    refreshShadow();
    QAbstractButton::enterEvent(event);
}

void MyButton::leaveEvent(QEvent* event) {
    _hovered = false;
    refreshShadow();
    QAbstractButton::leaveEvent(event);
}

void MyButton::keyPressEvent(QKeyEvent* event) {
    // A held key presses once, since its repeats go to the base class. click() also emits pressed
    // and released, so the shadow is refreshed as with the mouse.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        if (isEnabled()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MyButton::changeEvent(QEvent* event) {
    // Catches setOnPressed as well as a parent being enabled or disabled, so the shadow goes and
    // returns with the state.
    if (event->type() == QEvent::EnabledChange) refreshShadow();
    QAbstractButton::changeEvent(event);
}

}  // namespace velmora
