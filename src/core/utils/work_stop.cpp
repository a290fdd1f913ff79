// The stops of work on the pool, and the one the current thread polls.
#include "core/utils/work_stop.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

// The stops still held by someone, so that the program's end reaches every running work.
struct Stops {
    std::mutex mutex;
    std::vector<std::weak_ptr<std::atomic<bool>>> held;
};

Stops& stops() {
    static Stops all;
    return all;
}

thread_local const std::atomic<bool>* polled = nullptr;

}  // namespace

WorkStop::WorkStop() : _flag(std::make_shared<std::atomic<bool>>(false)) {
    Stops& all = stops();
    const std::lock_guard lock(all.mutex);
    std::erase_if(all.held, [](const std::weak_ptr<std::atomic<bool>>& stop) { return stop.expired(); });
    all.held.push_back(_flag);
}

void WorkStop::stopAll() {
    Stops& all = stops();
    const std::lock_guard lock(all.mutex);
    for (const std::weak_ptr<std::atomic<bool>>& held : all.held)
        if (const std::shared_ptr<std::atomic<bool>> flag = held.lock()) flag->store(true);
}

WorkStop::Polled::Polled(const WorkStop& stop) : _flag(stop._flag), _before(polled) {
    polled = _flag.get();
}

WorkStop::Polled::~Polled() {
    polled = _before;
}

void pollWorkStop() {
    if (polled && polled->load(std::memory_order_relaxed)) throw WorkStopped{};
}

}  // namespace velmora
