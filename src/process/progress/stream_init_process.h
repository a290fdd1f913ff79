// The case loading's poller over the board's process status, read by the signing controller.
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class StreamInitProcess {
public:
    // The board's processStatus.
    ProcessStateType status() const;
    // Every 500 ms the status goes to `subscriber`; stops after initialized or failure.
    std::unique_ptr<Poller> check(std::function<void(ProcessStateType)> subscriber) const;
};

}  // namespace velmora::process
