// The workspace tour's step keys, process-wide flags and the entry points the tour installs. While the
// tour runs, the drop zone ignores drops and clicks, the header's workspace menu opens empty and the
// preset editor's upload and colour controls do nothing. The controls the tour points at put themselves in
// `focusNodes` under their step's index, or carry the step's `focusName`.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora::standalone {

// The 18 step keys of the workspace tour, in order.
class OmniStoryboard {
public:
    static OmniStoryboard& instance() {
        static OmniStoryboard storyboard;
        return storyboard;
    }
    static inline QStringList focusKeys;

    // The index of `key`; the last index for a key that is not a step.
    static int getIndex(const QString& key) {
        instance();
        const qsizetype index = focusKeys.indexOf(key);
        return int(index < 0 ? focusKeys.size() - 1 : index);
    }
    static QString getKey(int index) {
        instance();
        return focusKeys.value(index);
    }

private:
    OmniStoryboard() {
        focusKeys = {"onboard.omni.intro.nodoc",        "onboard.omni.header.menu",
                     "onboard.omni.header.preferences", "onboard.omni.preferences.list",
                     "onboard.omni.preferences.edit",   "onboard.omni.preferences.layout",
                     "onboard.omni.preferences.img",    "onboard.omni.preferences.text",
                     "onboard.omni.preferences.other",  "onboard.omni.preferences.restore",
                     "onboard.omni.intro.yesdoc",       "onboard.omni.top.upload",
                     "onboard.omni.top.addfield",       "onboard.omni.top.addp7m",
                     "onboard.omni.top.gotofolder",     "onboard.omni.top.undo",
                     "onboard.omni.top.save",           "onboard.omni.top.complete"};
    }
};

struct OmniOnboarding {
    static inline bool active = false;
    static inline int stepIndex = 0;
    static inline bool autoShownNoDoc = false;
    static inline bool autoShownYesDoc = false;

    // One target per step key (a widget), filled by the controls as they are built; a step whose target
    // is missing or hidden is skipped.
    static QList<QPointer<QObject>>& focusNodes() {
        static QList<QPointer<QObject>> nodes = [] {
            QList<QPointer<QObject>> made;
            for (qsizetype i = 0; i < OmniStoryboard::instance().focusKeys.size(); ++i) made.append(nullptr);
            return made;
        }();
        return nodes;
    }
    // Puts `control` as the target of the step `key`.
    static void setFocusNode(const QString& key, QObject* control) {
        const qsizetype index = OmniStoryboard::instance().focusKeys.indexOf(key);
        if (index >= 0) focusNodes()[index] = control;
    }
    // The tour overlay of the workspace page shown now (none without a workspace page).
    static inline QPointer<QObject> onboardingKey;

    // Installed by the tour; empty while no tour is installed.
    // The key of a step by its index ("" for none).
    static inline std::function<QString(int)> stepKey;
    // The index of a step by its key.
    static inline std::function<int(const QString&)> stepIndexOf;
    // Shows the tour from the step of that index.
    static inline std::function<void(int)> startTour;

    // The key of the step being shown, "" while the tour does not run or has no storyboard.
    static QString currentStepKey() { return active && stepKey ? stepKey(stepIndex) : QString(); }

    // The object name of the widget that the tour highlights for a step (a control may carry it instead
    // of registering itself in `focusNodes`).
    static QString focusName(const QString& stepKey) { return QStringLiteral("focus:") + stepKey; }

    static void resetForTests() {
        active = false;
        stepIndex = 0;
        autoShownNoDoc = false;
        autoShownYesDoc = false;
        stepKey = nullptr;
        stepIndexOf = nullptr;
        startTour = nullptr;
        for (auto& node : focusNodes()) node = nullptr;
    }
};

}  // namespace velmora::standalone
