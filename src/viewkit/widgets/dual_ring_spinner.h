// Busy indicators: a dual-ring spinner (two opposite arcs turning) and an activity indicator of
// fading spokes. Frames follow the injectable clock.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

namespace velmora {

class ClockTimer;

class SpinnerBase : public QWidget {
    Q_OBJECT
public:
    SpinnerBase(qint64 periodMs, QWidget* parent);
    ~SpinnerBase() override;
    // The turn, 0 to 1, at the clock's current time.
    double phase() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qint64 _periodMs;
    qint64 _startMs;
    std::unique_ptr<ClockTimer> _frames;
};

class DualRingSpinner : public SpinnerBase {
    Q_OBJECT
public:
    DualRingSpinner(QColor color, double size = 70, double lineWidth = 7, qint64 durationMs = 1200,
                    QWidget* parent = nullptr);
    const QColor& color() const { return _color; }
    double lineWidth() const { return _lineWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    double _lineWidth;
};

class ActivityIndicator : public SpinnerBase {
    Q_OBJECT
public:
    ActivityIndicator(QColor color, double radius, QWidget* parent = nullptr);
    const QColor& color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    double _radius;
};

}  // namespace velmora
