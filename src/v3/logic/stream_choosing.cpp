// The choosing poller.
#include "v3/logic/stream_choosing.h"

#include "v3/services/upload_service.h"

namespace velmora::process {

// Reads the upload service's status afresh at each call and lets a subscriber follow it through a
// poller, set to 200 ms with completed as its condition.
ChoosingStatusType StreamChoosing::status() const {
    return UploadService::instance().status;
}

std::unique_ptr<Poller> StreamChoosing::check(std::function<void(ChoosingStatusType)> subscriber) const {
    // The lambda holds this object's address, so the object must outlive the returned poller.
    return pollStatus<ChoosingStatusType>(
        std::chrono::milliseconds(200), [this] { return status(); },
        [](ChoosingStatusType s) { return s == ChoosingStatusType::completed; }, std::move(subscriber));
}

}  // namespace velmora::process
