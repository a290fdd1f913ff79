// The states of the process signing controller.
#include "v3/bloc/signer_state.h"

#include "helpers/utils/clock.h"

namespace velmora::process {

// Fills state snapshots from the shared status board. An ordinary state copies the board and may
// then override one member in itself alone, leaving the board as it was. A panel state writes the
// board first and copies afterwards.
SignerState::SignerState() : stamp(Clock::instance().nowMs()) {
    const GlobalSigningState& board = GlobalSigningState::instance();
    processStatus = board.processStatus;
    pageStatus = board.pageStatus;
    pageWaiting = board.pageWaiting;
    completeStatus = board.completeStatus;
    infoStatus = board.infoStatus;
    thumbnailsStatus = board.thumbnailsStatus;
    fieldSignedStatus = board.fieldSignedStatus;
    fieldSigningStatus = board.fieldSigningStatus;
}

ModalsState::ModalsState(SigningPanel panel, ModalStateType status) {
    GlobalSigningState::instance().setPanel(panel, status);
    // The base constructor copied the board before setPanel ran. If info was loading,
    // InfoLoadedState still holds loading at this point, and the second copy makes it loaded.
    reset();
}

void ModalsState::reset() {
    const GlobalSigningState& board = GlobalSigningState::instance();
    infoStatus = board.infoStatus;
    thumbnailsStatus = board.thumbnailsStatus;
    fieldSignedStatus = board.fieldSignedStatus;
    fieldSigningStatus = board.fieldSigningStatus;
}

const std::vector<const char*>& signerStateNames() {
#define VELMORA_NAME0(Name) Name::kName,
#define VELMORA_NAME1(Name, member, value) Name::kName,
#define VELMORA_NAMEM(Name, panel, status) Name::kName,
    // Expanding the same table with name-only macros keeps this list in step with the classes.
    static const std::vector<const char*> names{VELMORA_SIGNER_STATES(VELMORA_NAME0, VELMORA_NAME1, VELMORA_NAMEM)};
#undef VELMORA_NAME0
#undef VELMORA_NAME1
#undef VELMORA_NAMEM
    return names;
}

}  // namespace velmora::process
