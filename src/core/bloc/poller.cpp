// Periodic status readers with a tick limit.
#include "core/bloc/poller.h"

namespace velmora {

Poller::Poller(std::chrono::milliseconds period, std::function<bool()> tick)
    : _period(period), _tick(std::make_shared<std::function<bool()>>(std::move(tick))) {}

Poller::~Poller() {
    stop();
}

void Poller::start() {
    _ticks = 0;
    _timer = Clock::instance().createTimer();
    _timer->onTimeout = [this] { onTimeout(); };
    _timer->start(_period.count(), true);
}

void Poller::stop() {
    if (_timer) _timer->stop();
}

bool Poller::isActive() const {
    return _timer && _timer->isActive();
}

void Poller::onTimeout() {
    // The tick may destroy this poller: what is needed after it is held here.
    const std::weak_ptr<int> alive = _alive;
    const std::shared_ptr<std::function<bool()>> tick = _tick;
    if (++_ticks >= kTickLimit) stop();
    const bool final = (*tick)();
    if (!alive.expired() && final) stop();
}

}  // namespace velmora
