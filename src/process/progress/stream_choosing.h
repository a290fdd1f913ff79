// The signing controller's poller over the process upload service's choosing status.
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class StreamChoosing {
public:
    // The upload service's choosing status.
    ChoosingStatusType status() const;
    // Every 200 ms the choosing status goes to `subscriber`; stops after completed.
    std::unique_ptr<Poller> check(std::function<void(ChoosingStatusType)> subscriber) const;
};

}  // namespace velmora::process
