// The workspace's guided tour of 18 steps over the workspace page: the header and the preset editor
// (opened, a preset picked and editing entered on the way), then the toolbar. It starts by itself at
// most once without and once with documents per run (unless the user switched the tours off), and from
// the help icons. The page makes one over itself; the controls the steps point at register themselves
// with `OmniOnboarding::setFocusNode`.
#pragma once

#include <memory>

#include "viewkit/tour/guided_tour.h"

namespace velmora {
class ClockTimer;
}

namespace velmora::standalone {

class OmniTour : public GuidedTour {
    Q_OBJECT
public:
    explicit OmniTour(QWidget* page);
    ~OmniTour() override;

    // The tour of the page shown now, or nullptr.
    static OmniTour* current();

    // Starting points; each acts only while a workspace page has its tour. The header's help icon: the
    // whole tour without documents, the toolbar part with documents.
    static void startFromHeader(bool documentsOpen);
    static void startFromPresetList();
    static void startFromPresetEditing();
    // Hides the tour (at logout); nothing happens when none is shown.
    static void hideTour();

    // After each frame of the workspace: the automatic starts (once without, once with documents).
    void checkAutoStart();

    // The card's text size for a step text: 20 for more than three pieces or more than 140 characters.
    static double textSize(const QString& text);

    // One step on, as a press on the card or on the dimmed workspace does (the arrow does the same).
    void forward();
    // A press on the card or on the workspace around the highlight.
    void handlePress(const GuidedTourPress& press);
    QWidget* buildStepCard(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startAt(int step);
    void end();

    std::unique_ptr<ClockTimer> _autoStart;
    int _autoStartStep = 0;
};

}  // namespace velmora::standalone
