// The command-bar model of the signing page. This form holds the kind of field being placed, which the
// handler that starts a placement sets to "SIGN" and the field service clears once the field is placed;
// the page body shows the field being dragged while it is not empty.
#pragma once

#include <QString>

namespace velmora::process {

class SigningConfCommand {
public:
    static SigningConfCommand& instance();
    // Test seam: back to the state of creation.
    static void resetForTests() { instance() = SigningConfCommand(); }

    // "SIGN" or "".
    QString fieldKindAdding;
};

}  // namespace velmora::process
