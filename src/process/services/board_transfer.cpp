// A platform call's bytes on the status board.
#include "process/services/board_transfer.h"

#include <algorithm>

#include "core/utils/clock.h"

namespace velmora::process {

// Mirrors a call's transfer watch onto the shared status board for as long as this object lives.
// The callback writes through this object's watch, so the object must stay alive until the call
// has ended.
BoardTransfer::BoardTransfer(PlatformTransfer::Direction direction) {
    GlobalSigningState::instance().transfer = {direction};
    _watch.onChange = [this, direction] {
        const bool arriving = direction == PlatformTransfer::Direction::arriving;
        const qint64 moved = arriving ? _watch.answerBytes : _watch.requestTaken;
        PlatformTransfer& transfer = GlobalSigningState::instance().transfer;
        // Only a changed byte count renews the time, so a stalled transfer keeps its old one.
        if (moved != transfer.moved) transfer.movedAtMs = Clock::instance().nowMs();
        transfer.direction = direction;
        transfer.moved = moved;
        transfer.total = arriving ? std::max<qint64>(0, _watch.answerDeclared) : _watch.requestBytes;
    };
}

BoardTransfer::~BoardTransfer() {
    GlobalSigningState::instance().transfer = {};
}

}  // namespace velmora::process
