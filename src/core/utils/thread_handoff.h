// Marks where a value passes from one thread to another through Qt's thread pool and futures. Their
// locks live in the installed Qt, which ThreadSanitizer does not see, so a value written on one thread
// and read on the other would be reported as a race. handOff() on the giving thread, after the last
// write, and takeOver() on the taking thread, before the first read, tell it about the lock Qt takes in
// between. Without ThreadSanitizer both are empty.
#pragma once

#include <QRunnable>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_SANITIZER 1
#endif
#endif

#ifdef VELMORA_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace velmora {

// Everything this thread wrote so far is handed on under `key` (any address both threads know).
inline void handOff([[maybe_unused]] const void* key) {
#ifdef VELMORA_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#endif
}

// What was handed on under `key` is taken over by this thread. Called once the hand-off is known to have
// happened (the work runs, the future has finished).
inline void takeOver([[maybe_unused]] const void* key) {
#ifdef VELMORA_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

namespace detail {

// A pool's task handed on under its own address: run() takes it over before it reads anything of the task
// (even a member of its own), so the task's construction and what came before it are seen by the pool's
// thread, and so is everything up to its deletion there.
template <typename F>
class HandedOffRunnable final : public QRunnable {
public:
    explicit HandedOffRunnable(F work) : _work(std::move(work)) { setAutoDelete(true); }
    void run() override {
        takeOver(this);
        _work();
    }

private:
    F _work;
};

}  // namespace detail

// Runs `work` on `pool`: the work itself, and what this thread wrote before, are seen by the pool's
// thread.
template <typename F>
void startHandedOff(QThreadPool& pool, F work) {
    QRunnable* const runnable = new detail::HandedOffRunnable<F>(std::move(work));
    handOff(runnable);
    pool.start(runnable);
}

}  // namespace velmora
