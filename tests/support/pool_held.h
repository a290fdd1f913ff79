// Every thread of the global pool taken, for a test that shows work going to the pool: what is started on
// the pool while the object lives waits until it goes.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace velmora::test {

class PoolHeld {
public:
    PoolHeld() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < _threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                _started.release();
                _released.acquire();
            });
        _started.acquire(_threads);
    }
    ~PoolHeld() { _released.release(_threads); }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

private:
    int _threads;
    QSemaphore _started;
    QSemaphore _released;
};

}  // namespace velmora::test
