// The rendering progress.
#include "process/progress/stream_uploading.h"

#include <algorithm>

#include "process/documents/stack_service.h"

namespace velmora::process {
namespace {

// Tracks a load of documents as a fraction and as a status taken from the stack's count of
// documents still to render. init starts a load, percentStep moves the fraction, and the poller's
// reading settles the status even when no further step comes.
bool nothingLeftToRender() {
    return StackService::instance().numToRenderDoc() <= 0;
}

}  // namespace

void StreamUploading::init(int n) {
    percent = 0;
    status = UploadingStateType::waiting;
    // Zero counts as one document, which avoids a division by zero; 4 documents give 0.25.
    step = 1.0 / std::max(n, 1);
}

void StreamUploading::percentStep() {
    if (percent >= 1)
        percent -= step;
    else
        percent += step;
    if (nothingLeftToRender()) status = UploadingStateType::completed;
}

UploadingStateType StreamUploading::reading() {
    if (nothingLeftToRender())
        status = _signing.status == SigningStatusType::failed ? UploadingStateType::failed
                                                              : UploadingStateType::completed;
    return status;
}

std::unique_ptr<Poller> StreamUploading::check(std::function<void(UploadingStateType)> subscriber) {
    return pollStatus<UploadingStateType>(
        std::chrono::milliseconds(200), [this] { return reading(); },
        [](UploadingStateType s) { return s != UploadingStateType::waiting; }, std::move(subscriber));
}

}  // namespace velmora::process
