// The rendering progress of the documents opened in the standalone workspace, polled by the workspace
// controller every 200 ms.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/bloc/poller.h"

namespace velmora::standalone {

// waiting: documents are still being rendered; completed: none is left to render; failed: none is left
// to render and the last signing run failed.
enum class UploadingStatusType { waiting, completed, failed };

QString toString(UploadingStatusType type);

class UploadingStatus {
public:
    // A new rendering of n documents.
    void init(int n);
    // A new poll: every 200 ms it asks how many documents are still to be rendered; at none it settles
    // the status (failed after a failed signing run, else completed); then `onReading` receives the
    // status and answers true at a final value. It stops by itself after 10000 readings.
    std::unique_ptr<Poller> check(std::function<bool(UploadingStatusType)> onReading);

    UploadingStatusType status = UploadingStatusType::waiting;
    double percent = 0;
    double step = 0.05;

    // Set by the owning service: the number of documents still to be rendered, and whether its last
    // signing run failed. Until then no document is waiting and no run failed.
    std::function<int()> documentsToRender = [] { return 0; };
    std::function<bool()> signingFailed = [] { return false; };

private:
    UploadingStatusType read();
};

}  // namespace velmora::standalone
