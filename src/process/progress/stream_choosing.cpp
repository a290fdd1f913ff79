// The choosing poller.
#include "process/progress/stream_choosing.h"

#include "process/documents/upload_service.h"

namespace velmora::process {

// Polls the shared UploadService for its choosing status every 200 ms until it reads completed.
ChoosingStatusType StreamChoosing::status() const {
    return UploadService::instance().status;
}

std::unique_ptr<Poller> StreamChoosing::check(std::function<void(ChoosingStatusType)> subscriber) const {
    // The reading function calls status through this, so the object must outlive the polling.
    return pollStatus<ChoosingStatusType>(
        std::chrono::milliseconds(200), [this] { return status(); },
        [](ChoosingStatusType s) { return s == ChoosingStatusType::completed; }, std::move(subscriber));
}

}  // namespace velmora::process
