// The states of the process signing controller. A state is a snapshot of the status board taken when
// it is made (with the time in `stamp`, kept as data for traces), plus the marker of its class; it never
// changes after it is made. The concrete classes are declared one a line below. The twelve panel states
// derive from `ModalsState`: making one first writes the board's panel statuses (at most one panel
// open) and then copies them; every other state only reads the board.
#pragma once

#include <QString>
#include <vector>

#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class SignerState {
public:
    virtual ~SignerState() = default;
    // The class name ("ProcessInitializedState").
    virtual const char* name() const = 0;
    // True for the twelve panel states.
    virtual bool isPanelState() const { return false; }

    qint64 stamp;
    ProcessStateType processStatus;
    PageStateType pageStatus;
    PageWaitingType pageWaiting;
    SignerActionStateType actionStatus = SignerActionStateType::none;
    CompleteStatusType completeStatus;
    ModalStateType infoStatus;
    ModalStateType thumbnailsStatus;
    ModalStateType fieldSignedStatus;
    ModalStateType fieldSigningStatus;
    CommandStateType commandStatus = CommandStateType::none;
    PlatformTransfer transfer;

protected:
    // Stamp now; the statuses copied from the board.
    SignerState();
};

// A panel state: sets one panel's status on the board (hidden hides all four), then copies the four.
class ModalsState : public SignerState {
public:
    bool isPanelState() const override { return true; }

protected:
    ModalsState(SigningPanel panel, ModalStateType status);
    // Copies the board's four panel statuses into the state.
    void reset();
};

// One class per state. VELMORA_SIGNER_STATE(Name, statements): the statements run when the state is
// made, after the board was copied (none: the state only stamps). VELMORA_SIGNER_PANEL_STATE(Name, panel,
// status): a panel state.
#define VELMORA_SIGNER_STATE(Name, ...)                     \
    class Name final : public SignerState {                 \
    public:                                                 \
        static constexpr const char* kName = #Name;         \
        Name() { __VA_ARGS__ }                              \
        const char* name() const override { return kName; } \
    };
#define VELMORA_SIGNER_PANEL_STATE(Name, panel, status)                      \
    class Name final : public ModalsState {                                  \
    public:                                                                  \
        static constexpr const char* kName = #Name;                          \
        Name() : ModalsState(SigningPanel::panel, ModalStateType::status) {} \
        const char* name() const override { return kName; }                  \
    };

VELMORA_SIGNER_STATE(LanguageState, )
VELMORA_SIGNER_STATE(ProcessInitializingState, processStatus = ProcessStateType::initializing;)
VELMORA_SIGNER_STATE(ProcessInitializedState, processStatus = ProcessStateType::initialized;)
VELMORA_SIGNER_STATE(ProcessFailedState, processStatus = ProcessStateType::failure;)
VELMORA_SIGNER_STATE(PageInitializedState, pageStatus = PageStateType::initialized;)
VELMORA_SIGNER_STATE(PageFailedState, pageStatus = PageStateType::failure;)
VELMORA_SIGNER_STATE(DocUpoadingState, actionStatus = SignerActionStateType::waiting;)
VELMORA_SIGNER_STATE(LoadedState, actionStatus = SignerActionStateType::completed;)
VELMORA_SIGNER_STATE(LoadingFailedState, actionStatus = SignerActionStateType::failed;)
VELMORA_SIGNER_STATE(DocSelectedState, )
VELMORA_SIGNER_STATE(DocUploadedState, )
VELMORA_SIGNER_STATE(DocChoosingState, )
VELMORA_SIGNER_STATE(ComponetState, )
VELMORA_SIGNER_STATE(CommandChangedState, commandStatus = CommandStateType::changed;)
VELMORA_SIGNER_STATE(CompleteAnalyzingState, completeStatus = CompleteStatusType::analyzing;)
VELMORA_SIGNER_STATE(CompleteAnalyzedState, completeStatus = CompleteStatusType::analyzed;)
VELMORA_SIGNER_STATE(CompleteNotProcessableState, completeStatus = CompleteStatusType::notprocessable;)
VELMORA_SIGNER_STATE(CompleteProcessingState, completeStatus = CompleteStatusType::processing;)
VELMORA_SIGNER_STATE(CompleteSignedState, completeStatus = CompleteStatusType::signed_;)
VELMORA_SIGNER_STATE(CompleteCompletedState, completeStatus = CompleteStatusType::completed;)
VELMORA_SIGNER_STATE(CompleteFailureState, completeStatus = CompleteStatusType::failure;)
VELMORA_SIGNER_STATE(CompleteCancelState, completeStatus = CompleteStatusType::none;)
VELMORA_SIGNER_PANEL_STATE(InfoShowingState, info, loading)
VELMORA_SIGNER_PANEL_STATE(InfoLoadedState, info, loaded)
VELMORA_SIGNER_PANEL_STATE(InfoHiddenState, info, hidden)
VELMORA_SIGNER_PANEL_STATE(ThumbnailsShowingState, thumbnails, loading)
VELMORA_SIGNER_PANEL_STATE(ThumbnailsLoadedState, thumbnails, loaded)
VELMORA_SIGNER_PANEL_STATE(ThumbnailsHiddenState, thumbnails, hidden)
VELMORA_SIGNER_PANEL_STATE(FieldSignedStateShowingState, fieldSigned, loading)
VELMORA_SIGNER_PANEL_STATE(FieldSignedStateLoadedState, fieldSigned, loaded)
VELMORA_SIGNER_PANEL_STATE(FieldSignedStateHiddenState, fieldSigned, hidden)
VELMORA_SIGNER_PANEL_STATE(FieldSigningStateShowingState, fieldSigning, loading)
VELMORA_SIGNER_PANEL_STATE(FieldSigningStateLoadedState, fieldSigning, loaded)
VELMORA_SIGNER_PANEL_STATE(FieldSigningStateHiddenState, fieldSigning, hidden)

#undef VELMORA_SIGNER_STATE
#undef VELMORA_SIGNER_PANEL_STATE

// The class names of the states above, in their order.
const std::vector<const char*>& signerStateNames();

}  // namespace velmora::process
