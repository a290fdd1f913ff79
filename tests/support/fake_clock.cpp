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
};

class FakeTimer final : public ClockTimer {
public:
    explicit FakeTimer(FakeClock* clock) : _clock(clock) {
        _entry.owner = this;
        _clock->_entries.push_back(&_entry);
    }
    ~FakeTimer() override { _clock->_entries.remove(&_entry); }
    void start(qint64 ms, bool repeat) override {
        _entry.interval = std::max<qint64>(ms, 1);
        _entry.due = _clock->now().toMSecsSinceEpoch() + ms;
        _entry.repeat = repeat;
        _entry.active = true;
    }
    void stop() override { _entry.active = false; }
    bool isActive() const override { return _entry.active; }

private:
    FakeClock* _clock;
    FakeClock::Entry _entry;
};

FakeClock::FakeClock(QDateTime start) : _now(std::move(start)) {}

FakeClock::~FakeClock() {
    if (_installed) Clock::setForTests(nullptr);
}

void FakeClock::install() {
    Clock::setForTests(this);
    _installed = true;
}

std::unique_ptr<ClockTimer> FakeClock::createTimer() { return std::make_unique<FakeTimer>(this); }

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
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](Entry* e) { return e->active; }));
}

}  // namespace velmora::test
