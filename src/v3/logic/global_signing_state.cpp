// The status board.
#include "v3/logic/global_signing_state.h"

namespace velmora::process {

// Names the start-up states and holds the single status board. The array is indexed by the enum's
// value, so both must keep the same order and length: failure is 3 and gives "failure".
QString appV3StateTypeName(AppV3StateType type) {
    static const char* names[] = {"none", "initializing", "initialized", "failure"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

GlobalSigningState& GlobalSigningState::instance() {
    static GlobalSigningState* board = new GlobalSigningState;  // kept until the program ends
    return *board;
}

void GlobalSigningState::resetForTests() {
    // Overwrites the board in place, so references taken earlier stay valid.
    instance() = GlobalSigningState();
}

}  // namespace velmora::process
