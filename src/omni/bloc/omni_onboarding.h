// The workspace tour's process-wide flags, and the entry points the tour installs. While the tour runs,
// the drop zone ignores drops and clicks and the workspace menu opens empty.
#pragma once

#include <QString>
#include <functional>

namespace velmora::standalone {

struct OmniOnboarding {
    static inline bool active = false;
    static inline int stepIndex = 0;
    static inline bool autoShownNoDoc = false;
    static inline bool autoShownYesDoc = false;

    // Installed by the tour; empty while no tour is installed.
    // The key of a step by its index ("" for none).
    static inline std::function<QString(int)> stepKey;
    // The index of a step by its key.
    static inline std::function<int(const QString&)> stepIndexOf;
    // Shows the tour from the step of that index.
    static inline std::function<void(int)> startTour;

    // The key of the step being shown, "" while the tour does not run or has no storyboard.
    static QString currentStepKey() { return active && stepKey ? stepKey(stepIndex) : QString(); }

    // The object name of the widget that the tour highlights for a step.
    static QString focusName(const QString& stepKey) { return QStringLiteral("focus:") + stepKey; }

    static void resetForTests() {
        active = false;
        stepIndex = 0;
        autoShownNoDoc = false;
        autoShownYesDoc = false;
        stepKey = nullptr;
        stepIndexOf = nullptr;
        startTour = nullptr;
    }
};

}  // namespace velmora::standalone
