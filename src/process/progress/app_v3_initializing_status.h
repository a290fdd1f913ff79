// The start-up controller's poller over the board's application status.
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class AppV3InitializingStatus {
public:
    // The board's application status.
    AppV3StateType status() const;
    // Every 200 ms the application status goes to `subscriber` (each reading logged at FINE with its
    // number and the process status); stops after initialized or failure.
    std::unique_ptr<Poller> check(std::function<void(AppV3StateType)> subscriber) const;
};

}  // namespace velmora::process
