// The processStatus poller.
#include "process/progress/stream_init_process.h"

namespace velmora::process {

// Polls the process status held in the shared signing state until loading has ended, either way.
// The reader captures this object, so the object has to outlive the returned poller.
ProcessStateType StreamInitProcess::status() const {
    return GlobalSigningState::instance().processStatus;
}

std::unique_ptr<Poller> StreamInitProcess::check(std::function<void(ProcessStateType)> subscriber) const {
    return pollStatus<ProcessStateType>(
        std::chrono::milliseconds(500), [this] { return status(); },
        [](ProcessStateType s) {
            return s == ProcessStateType::initialized || s == ProcessStateType::failure;
        },
        std::move(subscriber));
}

}  // namespace velmora::process
