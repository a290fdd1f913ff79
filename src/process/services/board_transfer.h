// Follows one platform call that moves a large body onto the status board while it runs, so that the
// screens waiting for it can say it is still moving; the board forgets the call when it ends.
#pragma once

#include "clients/transport/rest_api_client.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class BoardTransfer {
public:
    // `direction`: arriving for a call whose answer is large (the case, a document), leaving for one
    // whose request is (a signed document, the completed case).
    explicit BoardTransfer(PlatformTransfer::Direction direction);
    ~BoardTransfer();
    BoardTransfer(const BoardTransfer&) = delete;
    BoardTransfer& operator=(const BoardTransfer&) = delete;

    // The watch to hand to the call.
    TransferWatch* watch() { return &_watch; }

private:
    TransferWatch _watch;
};

}  // namespace velmora::process
