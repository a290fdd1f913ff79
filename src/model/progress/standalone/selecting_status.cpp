// The file-picking progress of the standalone workspace.
#include "model/progress/standalone/selecting_status.h"

namespace velmora::standalone {

// Names the file-picking states and polls the current one through the replaceable source function.
// Each tick calls source afresh, so a source set after check has started is still picked up.
QString toString(SelectingStatusType type) {
    switch (type) {
        case SelectingStatusType::undefined:
            return QStringLiteral("SelectingStatusType.undefined");
        case SelectingStatusType::selecting:
            return QStringLiteral("SelectingStatusType.selecting");
        case SelectingStatusType::resetting:
            return QStringLiteral("SelectingStatusType.resetting");
        case SelectingStatusType::finished:
            return QStringLiteral("SelectingStatusType.finished");
    }
    return {};
}

std::unique_ptr<Poller> SelectiongStatus::check(std::function<bool(SelectingStatusType)> onReading) const {
    // The poller reads through this, so the object must outlive it; the caller owns the poller,
    // which is already running when returned.
    auto poller =
        std::make_unique<Poller>(std::chrono::milliseconds(200),
                                 [this, onReading = std::move(onReading)] { return onReading(status()); });
    poller->start();
    return poller;
}

}  // namespace velmora::standalone
