// The rendering progress of the standalone workspace.
#include "model/progress/standalone/uploading_status.h"

namespace velmora::standalone {

// Reports when the opened documents have finished rendering, by asking the owning service on each
// poll instead of being told. The service supplies both questions as functions, and the answer is
// kept in status between readings.
QString toString(UploadingStatusType type) {
    switch (type) {
        case UploadingStatusType::waiting:
            return QStringLiteral("UploadingStatusType.waiting");
        case UploadingStatusType::completed:
            return QStringLiteral("UploadingStatusType.completed");
        case UploadingStatusType::failed:
            return QStringLiteral("UploadingStatusType.failed");
    }
    return {};
}

void UploadingStatus::init(int n) {
    percent = 0;
    status = UploadingStatusType::waiting;
    step = n > 0 ? 1.0 / n : 1.0;
}

UploadingStatusType UploadingStatus::read() {
    // While documents remain, the stored status is returned unchanged, so after a settled run init
    // has to put it back to waiting before the next rendering is polled.
    if (documentsToRender() == 0)
        status = signingFailed() ? UploadingStatusType::failed : UploadingStatusType::completed;
    return status;
}

std::unique_ptr<Poller> UploadingStatus::check(std::function<bool(UploadingStatusType)> onReading) {
    // The callback sees the status only after read has refreshed it; the object must outlive the
    // poller.
    auto poller =
        std::make_unique<Poller>(std::chrono::milliseconds(200),
                                 [this, onReading = std::move(onReading)] { return onReading(read()); });
    poller->start();
    return poller;
}

}  // namespace velmora::standalone
