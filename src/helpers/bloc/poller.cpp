// Periodic status readers with a tick limit.
#include "helpers/bloc/poller.h"

namespace velmora {

Poller::Poller(std::chrono::milliseconds period, std::function<bool()> tick)
    : _period(period), _tick(std::move(tick)) {}

Poller::~Poller() { stop(); }

void Poller::start() {
    _ticks = 0;
    _timer = Clock::instance().createTimer();
    _timer->onTimeout = [this] { onTimeout(); };
    _timer->start(_period.count(), true);
}

void Poller::stop() {
    if (_timer) _timer->stop();
}

bool Poller::isActive() const { return _timer && _timer->isActive(); }

void Poller::onTimeout() {
    // The tick must not destroy its own poller; it may stop it.
    if (++_ticks >= kTickLimit) stop();
    if (_tick()) stop();
}

}  // namespace velmora
