// The coasting of dragged pages.
#include "core/pdf/kinetic_scroll.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void KineticScroll::press(QPointF at, qint64 ms) {
    _coasting = false;
    _velocity = {};
    _samples.clear();
    _samples.push_back({at, ms});
}

void KineticScroll::move(QPointF at, qint64 ms) {
    _samples.push_back({at, ms});
    // Only the last moves count; the older ones are dropped as the drag goes on.
    while (_samples.size() > 2 && ms - _samples.front().ms > kSampleWindowMs) _samples.pop_front();
}

bool KineticScroll::release(QPointF at, qint64 ms) {
    _coasting = false;
    _velocity = {};
    _releaseMs = ms;
    if (!(_friction > 0 && _friction < 1) || _samples.empty()) return false;
    // A pointer that stopped before it was let go leaves the pages where they are.
    if (at != _samples.back().at) _samples.push_back({at, ms});
    if (ms - _samples.back().ms > kRestMs) return false;
    // The speed over the moves of the last window: the way from the oldest of them to the release.
    const Sample* oldest = nullptr;
    for (const Sample& sample : _samples)
        if (ms - sample.ms <= kSampleWindowMs) {
            oldest = &sample;
            break;
        }
    if (!oldest || ms <= oldest->ms) return false;
    QPointF velocity = (at - oldest->at) * (1000.0 / double(ms - oldest->ms));
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < kMinSpeed) return false;
    if (speed > kMaxSpeed) velocity *= kMaxSpeed / speed;
    _velocity = velocity;
    _coasting = true;
    return true;
}

qint64 KineticScroll::durationMs() const {
    const double speed = std::hypot(_velocity.x(), _velocity.y());
    if (speed <= kStopSpeed || !(_friction > 0 && _friction < 1)) return 0;
    // speed * friction^t = kStopSpeed
    return qint64(std::ceil(std::log(kStopSpeed / speed) / std::log(_friction) * 1000));
}

QPointF KineticScroll::offsetAfterSeconds(double seconds) const {
    // The integral of velocity * friction^t from 0 to `seconds`.
    const double lnFriction = std::log(_friction);
    return _velocity * ((std::pow(_friction, seconds) - 1) / lnFriction);
}

QPointF KineticScroll::offsetAt(qint64 ms) const {
    if (_velocity.isNull() || !(_friction > 0 && _friction < 1)) return {};
    const qint64 elapsed = std::clamp<qint64>(ms - _releaseMs, 0, durationMs());
    return offsetAfterSeconds(double(elapsed) / 1000);
}

QPointF KineticScroll::totalOffset() const {
    if (_velocity.isNull() || !(_friction > 0 && _friction < 1)) return {};
    return offsetAfterSeconds(double(durationMs()) / 1000);
}

}  // namespace velmora
