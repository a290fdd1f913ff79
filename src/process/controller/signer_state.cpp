// The states of the process signing controller.
#include "process/controller/signer_state.h"

#include "core/utils/clock.h"

namespace velmora::process {

// Every status the board holds is copied before a derived constructor's body runs, so that body's
// assignment replaces the copy in this state alone: CompleteCancelState reports none even while
// the board says processing. The action and command statuses are not read here and stay none
// unless the derived body sets them.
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
    transfer = board.transfer;
}

ModalsState::ModalsState(SigningPanel panel, ModalStateType status) {
    GlobalSigningState::instance().setPanel(panel, status);
    // The base constructor copied the panel statuses before setPanel ran, so without this second
    // copy the state would carry the old ones.
    reset();
}

// Only the four panel statuses are read again; the stamp and the other statuses stay as the base
// constructor took them, before the panel write.
void ModalsState::reset() {
    const GlobalSigningState& board = GlobalSigningState::instance();
    infoStatus = board.infoStatus;
    thumbnailsStatus = board.thumbnailsStatus;
    fieldSignedStatus = board.fieldSignedStatus;
    fieldSigningStatus = board.fieldSigningStatus;
}

// The list is kept by hand: a state declared in the header appears here only once its kName is
// added, at the same place in the order.
const std::vector<const char*>& signerStateNames() {
    static const std::vector<const char*> names{
        LanguageState::kName,
        ProcessInitializingState::kName,
        ProcessInitializedState::kName,
        ProcessFailedState::kName,
        PageInitializedState::kName,
        PageFailedState::kName,
        DocUpoadingState::kName,
        LoadedState::kName,
        LoadingFailedState::kName,
        DocSelectedState::kName,
        DocUploadedState::kName,
        DocChoosingState::kName,
        ComponetState::kName,
        CommandChangedState::kName,
        CompleteAnalyzingState::kName,
        CompleteAnalyzedState::kName,
        CompleteNotProcessableState::kName,
        CompleteProcessingState::kName,
        CompleteSignedState::kName,
        CompleteCompletedState::kName,
        CompleteFailureState::kName,
        CompleteCancelState::kName,
        InfoShowingState::kName,
        InfoLoadedState::kName,
        InfoHiddenState::kName,
        ThumbnailsShowingState::kName,
        ThumbnailsLoadedState::kName,
        ThumbnailsHiddenState::kName,
        FieldSignedStateShowingState::kName,
        FieldSignedStateLoadedState::kName,
        FieldSignedStateHiddenState::kName,
        FieldSigningStateShowingState::kName,
        FieldSigningStateLoadedState::kName,
        FieldSigningStateHiddenState::kName,
    };
    return names;
}

}  // namespace velmora::process
