// Busy indicators.
#include "viewkit/widgets/dual_ring_spinner.h"

#include <QPainter>
#include <QtMath>

#include "core/utils/clock.h"

namespace velmora {

// The turn is measured from construction, not from the first show. periodMs must not be zero,
// because phase() takes a remainder by it.
SpinnerBase::SpinnerBase(qint64 periodMs, QWidget* parent)
    : QWidget(parent), _periodMs(periodMs), _startMs(Clock::instance().nowMs()) {
    _frames = Clock::instance().createTimer();
    _frames->onTimeout = [this] { update(); };
}

// Defined here, where ClockTimer is a complete type, as the unique_ptr needs for deleting it.
SpinnerBase::~SpinnerBase() = default;

double SpinnerBase::phase() const {
    const qint64 elapsed = Clock::instance().nowMs() - _startMs;
    // The second remainder keeps the result from 0 up to but not including 1 even if the clock
    // steps back: with a period of 1200, an elapsed 1500 gives 0.25 and -100 gives 1100 / 1200.
    return static_cast<double>(((elapsed % _periodMs) + _periodMs) % _periodMs) / _periodMs;
}

void SpinnerBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repaints are requested only while the widget is shown. Hiding stops them but not the turn,
    // which is computed from the clock.
    _frames->start(16, true);
}

void SpinnerBase::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _frames->stop();
}

DualRingSpinner::DualRingSpinner(QColor color, double size, double lineWidth, qint64 durationMs,
                                 QWidget* parent)
    : SpinnerBase(durationMs, parent), _color(color), _lineWidth(lineWidth) {
    setFixedSize(qCeil(size), qCeil(size));
}

void DualRingSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _lineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    // The pen straddles its path, so half its width is taken off each side to keep the arcs inside
    // the widget.
    const double inset = _lineWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the ring clockwise: phase 0.25 gives -1440, which is -90 degrees.
    const int start = static_cast<int>(-phase() * 360 * 16);
    // Two quarter arcs opposite each other.
    painter.drawArc(ring, start, 90 * 16);
    painter.drawArc(ring, start + 180 * 16, 90 * 16);
}

ActivityIndicator::ActivityIndicator(QColor color, double radius, QWidget* parent)
    : SpinnerBase(1000, parent), _color(color), _radius(radius) {
    setFixedSize(qCeil(radius * 2), qCeil(radius * 2));
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    constexpr int kSpokes = 8;
    const int lit = static_cast<int>(phase() * kSpokes) % kSpokes;
    const double spokeWidth = _radius / 5;
    for (int i = 0; i < kSpokes; ++i) {
        QColor spoke = _color;
        // Steps since the spoke was the lit one. With spoke 2 lit, spoke 1 has age 1 and alpha
        // 0.9, and spoke 3 has age 7 and alpha 0.3.
        const int age = (lit - i + kSpokes) % kSpokes;
        spoke.setAlphaF(1.0 - age * 0.1);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.setPen(QPen(spoke, spokeWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -_radius * 0.5), QPointF(0, -_radius + spokeWidth / 2));
        painter.restore();
    }
}

}  // namespace velmora
