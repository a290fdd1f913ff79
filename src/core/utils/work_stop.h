// Long work on a thread of a pool that its caller may give up (the check of a document's updates before a
// signature, which takes tens of seconds on a document of a thousand signatures) holds a stop. The work
// polls it at coarse points (each revision, each object walked) with pollWorkStop(), which ends the work by
// raising WorkStopped once the stop was asked: the person cancelled, or the program is ending and must not
// wait for a result nobody reads.
#pragma once

#include <atomic>
#include <memory>

namespace velmora {

// Raised inside work whose stop was asked. Deliberately not a std::exception: the work's handlers of its
// own failures (a damaged object, a signature that cannot be read) let it pass up to where the work began.
struct WorkStopped {};

class WorkStop {
public:
    // A stop not yet asked; copies share it.
    WorkStop();

    void stop() const { _flag->store(true, std::memory_order_relaxed); }
    bool stopped() const { return _flag->load(std::memory_order_relaxed); }

    // Asks every stop made so far and still held (by the caller or by its work): the program ends.
    static void stopAll();

    // While it lives, pollWorkStop() on the thread that made it polls `stop`; the one it replaced is
    // polled again once it goes.
    class Polled {
    public:
        explicit Polled(const WorkStop& stop);
        ~Polled();
        Polled(const Polled&) = delete;
        Polled& operator=(const Polled&) = delete;

    private:
        std::shared_ptr<std::atomic<bool>> _flag;
        const std::atomic<bool>* _before;
    };

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

// Raises WorkStopped when the stop polled on this thread was asked; outside such work it does nothing.
void pollWorkStop();

}  // namespace velmora
