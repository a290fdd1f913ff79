// A clock for tests: time moves only when the test says so (or, with auto-advance, when code sleeps),
// and timers fire in time order as it moves.
#pragma once

#include <QCoroTask>
#include <list>

#include "core/utils/clock.h"

namespace velmora::test {

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    ~FakeClock() override;

    // Installs itself as the program's clock until destroyed.
    void install();

    QDateTime now() const override { return _now; }
    std::unique_ptr<ClockTimer> createTimer() override;

    // Moves time forward by `ms`, firing every due timer in order.
    void advance(qint64 ms);
    void setNow(const QDateTime& now) { _now = now; }
    int activeTimers() const;

    struct Entry;

private:
    friend class FakeTimer;
    QDateTime _now;
    std::list<Entry*> _entries;
    bool _installed = false;
};

}  // namespace velmora::test
