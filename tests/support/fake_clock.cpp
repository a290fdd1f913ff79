// The fake clock's timers.
#include "support/fake_clock.h"

#include <algorithm>

namespace velmora::test {

struct FakeClock::Entry {
    qint64 due = 0;
    qint64 interval = 0;
    bool repeat = false;
    bool active = false;
    ClockTimer* owner = nullptr;
    // The clock the timer runs on; none once that clock is gone.
    FakeClock* clock = nullptr;
};

class FakeTimer final : public ClockTimer {
public:
    explicit FakeTimer(FakeClock* clock) {
        _entry.owner = this;
        _entry.clock = clock;
        clock->_entries.push_back(&_entry);
    }
    ~FakeTimer() override {
        if (_entry.clock) _entry.clock->_entries.remove(&_entry);
    }
    void start(qint64 ms, bool repeat) override {
        if (!_entry.clock) return;  // the clock is gone: time no longer moves for this timer
        _entry.interval = std::max<qint64>(ms, 1);
        _entry.due = _entry.clock->now().toMSecsSinceEpoch() + ms;
        _entry.repeat = repeat;
        _entry.active = true;
    }
    void stop() override { _entry.active = false; }
    bool isActive() const override { return _entry.active; }

private:
    FakeClock::Entry _entry;
};

FakeClock::FakeClock(QDateTime start) : _now(std::move(start)) {}

FakeClock::~FakeClock() {
    if (_installed) Clock::setForTests(nullptr);
    // A timer that outlives its clock (one a task still waits on) is left stopped and can be destroyed
    // safely later.
    for (Entry* e : _entries) {
        e->clock = nullptr;
        e->active = false;
    }
}

void FakeClock::install() {
    Clock::setForTests(this);
    _installed = true;
}

std::unique_ptr<ClockTimer> FakeClock::createTimer() {
    return std::make_unique<FakeTimer>(this);
}

void FakeClock::advance(qint64 ms) {
    const qint64 target = _now.toMSecsSinceEpoch() + ms;
    for (;;) {
        Entry* next = nullptr;
        for (Entry* e : _entries)
            if (e->active && e->due <= target && (!next || e->due < next->due)) next = e;
        if (!next) break;
        _now = QDateTime::fromMSecsSinceEpoch(next->due);
        if (next->repeat)
            next->due += next->interval;
        else
            next->active = false;
        // A copy: the callback may destroy its own timer.
        if (auto callback = next->owner->onTimeout) callback();
    }
    _now = QDateTime::fromMSecsSinceEpoch(target);
}

int FakeClock::activeTimers() const {
    return static_cast<int>(
        std::count_if(_entries.begin(), _entries.end(), [](Entry* e) { return e->active; }));
}

}  // namespace velmora::test
