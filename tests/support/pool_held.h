// Every thread of the global pool taken, for a test that shows work going to the pool: what is started on
// the pool while the object lives waits until it goes.
#pragma once

#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>
#include <memory>

namespace velmora::test {

class PoolHeld {
public:
    PoolHeld()
        : _threads(QThreadPool::globalInstance()->maxThreadCount()), _gates(std::make_shared<Gates>()) {
        // Each holder keeps the gates: a thread let go may still be leaving its wait when the object is gone.
        for (int i = 0; i < _threads; ++i)
            QThreadPool::globalInstance()->start([gates = _gates] {
                gates->started.release();
                gates->released.acquire();
            });
        // Bounded: a thread of the pool that never comes free would otherwise hold the test for good.
        if (!_gates->started.tryAcquire(_threads, 30000))
            qFatal("PoolHeld: a thread of the pool stayed busy for 30 s");
    }
    ~PoolHeld() { _gates->released.release(_threads); }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

private:
    struct Gates {
        QSemaphore started;
        QSemaphore released;
    };
    int _threads;
    std::shared_ptr<Gates> _gates;
};

}  // namespace velmora::test
