// The workspace tour's process-wide flags. While the tour runs, the drop zone ignores drops and clicks.
#pragma once

namespace velmora::standalone {

struct OmniOnboarding {
    static inline bool active = false;
    static inline int stepIndex = 0;
    static inline bool autoShownNoDoc = false;
    static inline bool autoShownYesDoc = false;

    static void resetForTests() {
        active = false;
        stepIndex = 0;
        autoShownNoDoc = false;
        autoShownYesDoc = false;
    }
};

}  // namespace velmora::standalone
