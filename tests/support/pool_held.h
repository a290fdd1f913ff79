// Every thread of the global pool taken, for a test that shows work going to the pool: what is started on
// the pool while the object lives waits until it goes.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

#include "core/utils/thread_handoff.h"

namespace velmora::test {

class PoolHeld {
public:
    PoolHeld() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        // The semaphores live as long as the last holder: a holder let go may still be inside acquire()
        // when this object is gone, and a semaphore freed under it (its memory then reused by the next
        // one) would keep that pool thread waiting for ever. The semaphores' locks live in the installed Qt,
        // which ThreadSanitizer does not see: each side marks its hand-off under the shared state.
        for (int i = 0; i < _threads; ++i)
            startHandedOff(*QThreadPool::globalInstance(), [state = _state] {
                handOff(state.get());
                state->started.release();
                state->released.acquire();
                takeOver(state.get());
            });
        // Work an earlier test left on the pool may wait for this thread's loop: it turns while the pool's
        // threads come free, and a pool that never frees them all fails the test instead of holding it.
        const QDeadlineTimer deadline(60000);
        while (!_state->started.tryAcquire(_threads, 10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "the pool's threads were not all free within 60 s";
                break;
            }
        }
        takeOver(_state.get());
    }
    ~PoolHeld() {
        handOff(_state.get());
        _state->released.release(_threads);
    }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

private:
    struct State {
        QSemaphore started;
        QSemaphore released;
    };
    int _threads;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace velmora::test
