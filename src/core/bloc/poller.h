// A poller reads one status every period and hands it on; it stops when the reader reports a final
// value, when stopped, or by itself after 10000 readings.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/utils/clock.h"

namespace velmora {

class Poller {
public:
    static constexpr int kTickLimit = 10000;

    // `tick` runs once per period and answers true when it has seen a final value. The tick may stop
    // or even destroy its own poller (a handler that cancels its subscription on a final reading).
    Poller(std::chrono::milliseconds period, std::function<bool()> tick);
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    void start();
    void stop();
    bool isActive() const;
    int ticks() const { return _ticks; }

private:
    void onTimeout();

    std::chrono::milliseconds _period;
    // Shared with the tick that runs: a tick that destroys its poller keeps its own function alive.
    std::shared_ptr<std::function<bool()>> _tick;
    std::unique_ptr<ClockTimer> _timer;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    int _ticks = 0;
};

// A started poller whose every tick takes one reading with `read`, hands it to `subscriber` and stops
// at a reading that `isFinal` accepts. The first reading comes one period after the call. Destroying
// (or stopping) the poller cancels the subscription.
template <typename T>
std::unique_ptr<Poller> pollStatus(std::chrono::milliseconds period, std::function<T()> read,
                                   std::function<bool(T)> isFinal, std::function<void(T)> subscriber) {
    auto poller = std::make_unique<Poller>(
        period, [read = std::move(read), isFinal = std::move(isFinal), subscriber = std::move(subscriber)] {
            const T reading = read();
            // Decided before the subscriber runs: it may cancel the subscription, which ends this tick's
            // owner.
            const bool final = isFinal(reading);
            subscriber(reading);
            return final;
        });
    poller->start();
    return poller;
}

}  // namespace velmora
