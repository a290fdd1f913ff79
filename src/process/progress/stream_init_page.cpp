// The pageStatus poller.
#include "process/progress/stream_init_page.h"

namespace velmora::process {

// Polls the page status held in the shared signing state, keeping no copy here. The poll's reader
// captures this object, which therefore has to outlive the returned poller.
PageStateType StreamInitPage::status() const {
    return GlobalSigningState::instance().pageStatus;
}

std::unique_ptr<Poller> StreamInitPage::check(std::function<void(PageStateType)> subscriber) const {
    return pollStatus<PageStateType>(
        std::chrono::milliseconds(200), [this] { return status(); },
        [](PageStateType s) { return s == PageStateType::initialized || s == PageStateType::failure; },
        std::move(subscriber));
}

}  // namespace velmora::process
