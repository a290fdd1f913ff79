// The file-picking progress of the standalone workspace, polled by the workspace controller every 200 ms.
// It holds no status of its own: it reads the selection status of the standalone upload service.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/bloc/poller.h"

namespace velmora::standalone {

// undefined: nothing picked yet; selecting: the file dialog is open; resetting: the documents are being
// cleared; finished: picking, dropping or clearing is over.
enum class SelectingStatusType { undefined, selecting, resetting, finished };

QString toString(SelectingStatusType type);

class SelectiongStatus {
public:
    SelectingStatusType status() const { return source(); }
    // A new poll: every 200 ms `onReading` receives the status and answers true at a final value; it
    // stops by itself after 10000 readings.
    std::unique_ptr<Poller> check(std::function<bool(SelectingStatusType)> onReading) const;

    // Set by the owning service to the upload service's status; undefined until then.
    std::function<SelectingStatusType()> source = [] { return SelectingStatusType::undefined; };
};

}  // namespace velmora::standalone
