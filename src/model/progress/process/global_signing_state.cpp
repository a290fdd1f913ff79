// The status board.
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

// The bare name and the "<Type>.<value>" text form of each enumeration, from its names in order.
#define VELMORA_ENUM_TEXTS(Type, ...)                               \
    QString valueName(Type value) {                                 \
        static const char* const names[] = {__VA_ARGS__};           \
        return QString::fromLatin1(names[static_cast<int>(value)]); \
    }                                                               \
    QString toString(Type value) {                                  \
        return QStringLiteral(#Type ".") + valueName(value);        \
    }

// Gives the board's enumerations their texts and holds the one shared board. A macro line defines
// valueName and toString for one enumeration, picking the name by the value's integer:
// CompleteStatusType::signed_ is 5 and gives "signed". The names must therefore follow the
// header's order, and a value added there without a name here would read past the array. Panel
// reads and writes both find their member through panelStatus.
VELMORA_ENUM_TEXTS(AppV3StateType, "none", "initializing", "initialized", "failure")
VELMORA_ENUM_TEXTS(ProcessStateType, "none", "initializing", "initialized", "failure")
VELMORA_ENUM_TEXTS(PageStateType, "none", "initializing", "initialized", "failure")
VELMORA_ENUM_TEXTS(PageWaitingType, "none", "waiting")
VELMORA_ENUM_TEXTS(CompleteStatusType, "none", "analyzing", "analyzed", "notprocessable", "processing",
                   "signed", "completed", "failure")
VELMORA_ENUM_TEXTS(ModalStateType, "hidden", "loading", "loaded")
VELMORA_ENUM_TEXTS(UploadingStateType, "waiting", "completed", "failed")
VELMORA_ENUM_TEXTS(ChoosingStatusType, "undefined", "selecting", "completed")
VELMORA_ENUM_TEXTS(SigningStatusType, "processing", "completed", "failed")
VELMORA_ENUM_TEXTS(SignerActionStateType, "none", "waiting", "completed", "failed")
VELMORA_ENUM_TEXTS(CommandStateType, "none", "changed")

#undef VELMORA_ENUM_TEXTS

GlobalSigningState& GlobalSigningState::instance() {
    // Initialised once, on first use; as it is never destroyed, code running at program exit can
    // still use it.
    static GlobalSigningState* board = new GlobalSigningState;  // kept until the program ends
    return *board;
}

void GlobalSigningState::resetForTests() {
    // Assigns defaults into the existing object, so references already taken from instance() stay
    // valid.
    instance() = GlobalSigningState();
}

ModalStateType& GlobalSigningState::panelStatus(SigningPanel panel) {
    switch (panel) {
        case SigningPanel::info:
            return infoStatus;
        case SigningPanel::thumbnails:
            return thumbnailsStatus;
        case SigningPanel::fieldSigned:
            return fieldSignedStatus;
        case SigningPanel::fieldSigning:
            break;
    }
    // Serves fieldSigning, and gives a value outside the enumeration a valid reference too.
    return fieldSigningStatus;
}

ModalStateType GlobalSigningState::panel(SigningPanel panel) const {
    // The cast only reuses the mapping; the status is copied out and the board stays unchanged.
    return const_cast<GlobalSigningState*>(this)->panelStatus(panel);
}

void GlobalSigningState::setPanel(SigningPanel panel, ModalStateType status) {
    // Must come first: after the assignment below, it would hide the panel just opened.
    infoStatus = thumbnailsStatus = fieldSignedStatus = fieldSigningStatus = ModalStateType::hidden;
    panelStatus(panel) = status;
}

}  // namespace velmora::process
