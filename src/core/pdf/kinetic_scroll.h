// The motion of pages let go during a drag: the pointer's speed when it was let go, measured over its
// last moves, decays by a friction until the motion is too slow to see. Times are milliseconds of the
// program's clock, so the motion can be followed frame by frame or computed for any instant.
#pragma once

#include <QPointF>
#include <QtGlobal>
#include <deque>

namespace velmora {

class KineticScroll {
public:
    // Below this speed (pixels a second) a release does not set the pages coasting.
    static constexpr double kMinSpeed = 50;
    // A faster release coasts at this speed.
    static constexpr double kMaxSpeed = 8000;
    // The motion ends once its speed falls below this.
    static constexpr double kStopSpeed = 10;
    // Moves made within this time before the release give its speed.
    static constexpr qint64 kSampleWindowMs = 100;
    // A pointer that rested this long before its release was let go still.
    static constexpr qint64 kRestMs = 40;

    // `friction`: the part of the speed left after one second of coasting (0 < friction < 1); any other
    // value means no coasting.
    explicit KineticScroll(double friction = 0) : _friction(friction) {}

    void setFriction(double friction) { _friction = friction; }
    double friction() const { return _friction; }

    // A pointer went down: any coasting stops and a new drag is measured.
    void press(QPointF at, qint64 ms);
    void move(QPointF at, qint64 ms);
    // The pointer was let go; returns whether the pages coast from `ms` on.
    bool release(QPointF at, qint64 ms);
    void stop() { _coasting = false; }

    bool coasting() const { return _coasting; }
    // The pointer's speed at the release, pixels a second, limited to kMaxSpeed.
    QPointF velocity() const { return _velocity; }
    // How long the coasting lasts, in milliseconds.
    qint64 durationMs() const;
    // The way travelled since the release at `ms` (in the pointer's direction), and whether the motion
    // has ended by then.
    QPointF offsetAt(qint64 ms) const;
    bool endedAt(qint64 ms) const { return !_coasting || ms - _releaseMs >= durationMs(); }
    // The whole way the coasting travels.
    QPointF totalOffset() const;

private:
    struct Sample {
        QPointF at;
        qint64 ms;
    };
    QPointF offsetAfterSeconds(double seconds) const;

    double _friction;
    std::deque<Sample> _samples;
    QPointF _velocity;
    qint64 _releaseMs = 0;
    bool _coasting = false;
};

}  // namespace velmora
