// A poller reads one status every period and hands it on; it stops when the reader reports a final
// value, when stopped, or by itself after 10000 readings.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "helpers/utils/clock.h"

namespace velmora {

class Poller {
public:
    static constexpr int kTickLimit = 10000;

    // `tick` runs once per period and answers true when it has seen a final value.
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
    std::function<bool()> _tick;
    std::unique_ptr<ClockTimer> _timer;
    int _ticks = 0;
};

}  // namespace velmora
