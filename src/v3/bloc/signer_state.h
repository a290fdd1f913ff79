// The states of the process signing controller. A state is a snapshot of the status board taken when
// it is made (with the time in `stamp`, kept as data for traces), plus the marker of its class; it never
// changes after it is made. The concrete classes come from one table below. The twelve panel states
// derive from `ModalsState`: making one first writes the board's panel statuses (at most one panel
// open) and then copies them; every other state only reads the board.
#pragma once

#include <QString>
#include <vector>

#include "v3/logic/global_signing_state.h"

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

// S0(name): only the stamp. S1(name, member, value): sets the state's member.
// M(name, panel, status): a panel state.
#define VELMORA_SIGNER_STATES(S0, S1, M)                                                   \
    S0(LanguageState)                                                                      \
    S1(ProcessInitializingState, processStatus, ProcessStateType::initializing)            \
    S1(ProcessInitializedState, processStatus, ProcessStateType::initialized)              \
    S1(ProcessFailedState, processStatus, ProcessStateType::failure)                       \
    S1(PageInitializedState, pageStatus, PageStateType::initialized)                       \
    S1(PageFailedState, pageStatus, PageStateType::failure)                                \
    S1(DocUpoadingState, actionStatus, SignerActionStateType::waiting)                     \
    S1(LoadedState, actionStatus, SignerActionStateType::completed)                        \
    S1(LoadingFailedState, actionStatus, SignerActionStateType::failed)                    \
    S0(DocSelectedState)                                                                   \
    S0(DocUploadedState)                                                                   \
    S0(DocChoosingState)                                                                   \
    S0(ComponetState)                                                                      \
    S1(CommandChangedState, commandStatus, CommandStateType::changed)                      \
    S1(CompleteAnalyzingState, completeStatus, CompleteStatusType::analyzing)              \
    S1(CompleteAnalyzedState, completeStatus, CompleteStatusType::analyzed)                \
    S1(CompleteNotProcessableState, completeStatus, CompleteStatusType::notprocessable)    \
    S1(CompleteProcessingState, completeStatus, CompleteStatusType::processing)            \
    S1(CompleteSignedState, completeStatus, CompleteStatusType::signed_)                   \
    S1(CompleteCompletedState, completeStatus, CompleteStatusType::completed)              \
    S1(CompleteFailureState, completeStatus, CompleteStatusType::failure)                  \
    S1(CompleteCancelState, completeStatus, CompleteStatusType::none)                      \
    M(InfoShowingState, info, loading)                                                     \
    M(InfoLoadedState, info, loaded)                                                       \
    M(InfoHiddenState, info, hidden)                                                       \
    M(ThumbnailsShowingState, thumbnails, loading)                                         \
    M(ThumbnailsLoadedState, thumbnails, loaded)                                           \
    M(ThumbnailsHiddenState, thumbnails, hidden)                                           \
    M(FieldSignedStateShowingState, fieldSigned, loading)                                  \
    M(FieldSignedStateLoadedState, fieldSigned, loaded)                                    \
    M(FieldSignedStateHiddenState, fieldSigned, hidden)                                    \
    M(FieldSigningStateShowingState, fieldSigning, loading)                                \
    M(FieldSigningStateLoadedState, fieldSigning, loaded)                                  \
    M(FieldSigningStateHiddenState, fieldSigning, hidden)

#define VELMORA_SIGNER_STATE0(Name)                                 \
    class Name final : public SignerState {                         \
    public:                                                         \
        static constexpr const char* kName = #Name;                 \
        const char* name() const override { return kName; }         \
    };
#define VELMORA_SIGNER_STATE1(Name, member, value)                  \
    class Name final : public SignerState {                         \
    public:                                                         \
        static constexpr const char* kName = #Name;                 \
        Name() { member = value; }                                  \
        const char* name() const override { return kName; }         \
    };
#define VELMORA_SIGNER_MODAL(Name, panel, status)                                          \
    class Name final : public ModalsState {                                                \
    public:                                                                                \
        static constexpr const char* kName = #Name;                                        \
        Name() : ModalsState(SigningPanel::panel, ModalStateType::status) {}               \
        const char* name() const override { return kName; }                                \
    };

VELMORA_SIGNER_STATES(VELMORA_SIGNER_STATE0, VELMORA_SIGNER_STATE1, VELMORA_SIGNER_MODAL)

#undef VELMORA_SIGNER_STATE0
#undef VELMORA_SIGNER_STATE1
#undef VELMORA_SIGNER_MODAL

// The class names of the table, in table order.
const std::vector<const char*>& signerStateNames();

}  // namespace velmora::process
