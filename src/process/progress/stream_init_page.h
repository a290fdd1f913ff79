// The page initialisation's poller over the board's page status, read by the signing controller.
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class StreamInitPage {
public:
    // The board's pageStatus.
    PageStateType status() const;
    // Every 200 ms the status goes to `subscriber`; stops after initialized or failure.
    std::unique_ptr<Poller> check(std::function<void(PageStateType)> subscriber) const;
};

}  // namespace velmora::process
