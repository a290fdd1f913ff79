// The workspace tour under the fake clock over a stand-in page: the 18 steps in order with the events
// that open the preset editor, pick "def-c" and enter editing, the end on the editor's last step, the
// toolbar half, the jump of the Rondel edition, the automatic starts (once without and once with
// documents), the switch, and a step whose target is missing. Every step is written under
// build/test-output/omni_tour/.
#include "workspace_screens/tour/omni_tour.h"

#include <QLabel>
#include <QPushButton>

#include "model/signer/standalone/signer.h"
#include "support/fake_clock.h"
#include "support/qt_wait.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class OmniTourTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        test::WorkspaceViewTest::SetUp();
        Signer::instance().hideTutorial = "1";
        Signer::instance().autoTutorial = false;
        clock.install();
        page = new QWidget(&host);
        page->setGeometry(host.rect());
        page->setObjectName("page");
        page->setStyleSheet("#page { background: white; } QPushButton { padding: 6px; }");
        // The header: menu, help icon; the toolbar: the seven buttons; named for their steps.
        int x = 20;
        for (const char* key :
             {"onboard.omni.intro.nodoc", "onboard.omni.header.menu", "onboard.omni.top.upload",
              "onboard.omni.top.addfield", "onboard.omni.top.addp7m", "onboard.omni.top.gotofolder",
              "onboard.omni.top.undo", "onboard.omni.top.save", "onboard.omni.top.complete"}) {
            auto* button = new QPushButton(QString(key).section('.', -1), page);
            button->setObjectName(OmniOnboarding::focusName(key));
            button->setGeometry(x, 20, 120, 36);
            x += 130;
        }
        // The menu picture's target, shown on its step (the header redraws on the refresh event).
        preferencesEntry = new QPushButton("preferences", page);
        preferencesEntry->setGeometry(150, 70, 160, 36);
        preferencesEntry->hide();
        // The preset editor opens on its loading event; its controls register as focus nodes.
        editor = new QWidget(page);
        editor->setGeometry(100, 300, 1000, 400);
        editor->setStyleSheet("background: #eef3f8;");
        int y = 10;
        for (const char* key : {"onboard.omni.preferences.list", "onboard.omni.preferences.edit",
                                "onboard.omni.preferences.layout", "onboard.omni.preferences.img",
                                "onboard.omni.preferences.text", "onboard.omni.preferences.other",
                                "onboard.omni.preferences.restore"}) {
            auto* control = new QPushButton(QString(key).section('.', -1), editor);
            control->setGeometry(20 + (y / 50) * 20, y, 200, 36);
            OmniOnboarding::setFocusNode(key, control);
            y += 50;
        }
        editor->hide();
        WorkspaceSeams::setWorkspaceEvents([this](std::shared_ptr<const DashEvent> event) {
            events << event;
            const QString name = dashEventName(typeid(*event));
            if (name == "OnRefreshEvent")
                preferencesEntry->setVisible(OmniOnboarding::currentStepKey() ==
                                             "onboard.omni.header.preferences");
            if (name == "OnPreferencesLoadingEvent") editor->show();
            if (name == "OnPreferencesClosingEvent") editor->hide();
        });
        OmniOnboarding::setFocusNode("onboard.omni.header.preferences", preferencesEntry);
        tour = new OmniTour(page);
        page->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        delete page;
        test::WorkspaceViewTest::TearDown();
    }
    // Presses the dimmed page far from every control and waits out the step transition.
    void pressDim() {
        QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(5, tour->height() - 5));
        clock.advance(350);
        QCoreApplication::processEvents();
    }
    QWidget* cardControl(const QString& role) const {
        return tour->card() ? tour->card()->findChild<QWidget*>("GuidedTour:" + role) : nullptr;
    }
    void shootStep() { shoot(page, "omni_tour", QString("step-%1").arg(tour->step(), 2, 10, QChar('0'))); }

    test::FakeClock clock;
    QWidget* page = nullptr;
    QWidget* preferencesEntry = nullptr;
    QWidget* editor = nullptr;
    OmniTour* tour = nullptr;
};

}  // namespace

TEST_F(OmniTourTest, StoryboardKeysAndTextSizes) {
    EXPECT_EQ(OmniStoryboard::instance().focusKeys.size(), 18);
    const struct {
        QString key;
        int index;
    } keys[] = {{"onboard.omni.intro.nodoc", 0},   {"onboard.omni.preferences.restore", 9},
                {"onboard.omni.intro.yesdoc", 10}, {"onboard.omni.top.upload", 11},
                {"onboard.omni.top.complete", 17}, {"no.such.step", 17}};
    for (const auto& k : keys) EXPECT_EQ(OmniStoryboard::getIndex(k.key), k.index) << k.key.toStdString();
    EXPECT_EQ(OmniStoryboard::getKey(14), "onboard.omni.top.gotofolder");
    const struct {
        QString text;
        double size;
    } texts[] = {{QString(140, 'a'), 25}, {QString(141, 'a'), 20}, {"a||b||c", 25}, {"a||b||c||d", 20}};
    for (const auto& t : texts) EXPECT_EQ(OmniTour::textSize(t.text), t.size) << t.text.size();
}

TEST_F(OmniTourTest, WalksTheHeaderAndPresetEditorStepsThenTheToolbar) {
    OmniTour::startFromHeader(false);
    ASSERT_TRUE(OmniOnboarding::active);
    ASSERT_EQ(tour->step(), 0);
    QList<int> shown{tour->step()};
    shootStep();
    while (tour->isShowing() && shown.size() < 20) {
        pressDim();
        if (!tour->isShowing()) break;
        EXPECT_EQ(OmniOnboarding::stepIndex, tour->step());
        shown << tour->step();
        shootStep();
    }
    // Any press on the editor's last step ends the tour and closes the editor.
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(OmniOnboarding::active);
    EXPECT_TRUE(editor->isHidden());
    QStringList tourEvents = eventNames();
    EXPECT_EQ(tourEvents,
              (QStringList{"OnRefreshEvent", "OnPreferencesLoadingEvent", "OnPreferencesSelectingEvent",
                           "DoPreferencesSelectedEvent", "OnPreferencesClosingEvent"}));
    EXPECT_EQ(last<OnPreferencesSelectingEvent>()->key, "def-c");

    // The header's help icon with documents open: the toolbar from the upload button; the arrow goes one
    // step per press; on from the last step the tour ends.
    events.clear();
    OmniTour::startFromHeader(true);
    ASSERT_EQ(tour->step(), 11);
    QTest::mousePress(cardControl("next"), Qt::LeftButton);
    clock.advance(350);
    VTRY_COMPARE(tour->step(), 12);
    shown.clear();
    while (tour->isShowing() && shown.size() < 20) {
        shown << tour->step();
        shootStep();
        pressDim();
    }
    EXPECT_EQ(shown, (QList<int>{12, 13, 14, 15, 16, 17}));
    EXPECT_FALSE(OmniOnboarding::active);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(tour->isHidden());
}

TEST_F(OmniTourTest, RondelSkipsUndoAndSaveAndMissingTargetsAreSkipped) {
    LocaleService::setTextsForTests({{"label.brand.name", "Rondel"}});
    OmniTour::startFromHeader(true);
    for (int step : {12, 13, 14}) {
        pressDim();
        ASSERT_EQ(tour->step(), step);
    }
    // Leaving "go to folder": straight to the complete button, with the tour no longer marked as running.
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(5, tour->height() - 5));
    EXPECT_EQ(tour->step(), 17);
    EXPECT_EQ(OmniOnboarding::stepIndex, 17);
    EXPECT_FALSE(OmniOnboarding::active);
    shootStep();
    pressDim();
    EXPECT_FALSE(tour->isShowing());

    // A target that is not shown is skipped, never drawn at a stale place.
    LocaleService::setTextsForTests({{"label.brand.name", "Velmora"}});
    page->findChild<QWidget*>(OmniOnboarding::focusName("onboard.omni.top.addfield"))->hide();
    OmniTour::startFromHeader(true);
    pressDim();
    EXPECT_EQ(tour->step(), 13);
    EXPECT_EQ(OmniOnboarding::stepIndex, 13);
}

TEST_F(OmniTourTest, StartsByItselfOnceWithoutAndOnceWithDocuments) {
    Signer::instance().hideTutorial = "0";
    Signer::instance().autoTutorial = true;
    page->update();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OmniOnboarding::autoShownNoDoc);
    EXPECT_FALSE(tour->isShowing());
    clock.advance(350);
    ASSERT_TRUE(tour->isShowing());
    EXPECT_EQ(tour->step(), 0);
    EXPECT_TRUE(OmniOnboarding::active);

    // The switch turns the tours off: the setting and its event; the card shows the new choice.
    QTest::mousePress(cardControl("toggle"), Qt::LeftButton);
    EXPECT_EQ(Signer::instance().hideTutorial, "1");
    EXPECT_EQ(eventNames().value(0), "OnChangeTutorial");
    VTRY_COMPARE(tour->card()->findChild<QLabel*>("GuidedTourToggleLabel")->text(),
                 LocaleService::translate("onboard.omni.checkoff"));
    EXPECT_EQ(tour->step(), 0);
    QTest::mouseClick(cardControl("close"), Qt::LeftButton);
    EXPECT_FALSE(tour->isShowing());
    EXPECT_FALSE(OmniOnboarding::active);

    // Frames without documents do not start it again; opening a document starts it once more, at the
    // step about open documents.
    page->update();
    QCoreApplication::processEvents();
    clock.advance(1000);
    EXPECT_FALSE(tour->isShowing());
    add("a.pdf", pdf());
    auto* help = new QPushButton("help", page);
    help->setObjectName(OmniOnboarding::focusName("onboard.omni.intro.yesdoc"));
    help->setGeometry(20, 120, 120, 36);
    help->show();
    page->update();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OmniOnboarding::autoShownYesDoc);
    clock.advance(350);
    ASSERT_TRUE(tour->isShowing());
    EXPECT_EQ(tour->step(), 10);
    shootStep();
    OmniTour::hideTour();
    EXPECT_FALSE(tour->isShowing());
    EXPECT_FALSE(OmniOnboarding::active);
    page->update();
    QCoreApplication::processEvents();
    clock.advance(1000);
    EXPECT_FALSE(tour->isShowing());
}

TEST_F(OmniTourTest, APressOnTheToggleAtTheEditorsLastStepEndsTheTourAndFlips) {
    // The editor's help icons start from the preset list and from the layout cells.
    editor->show();
    OmniTour::startFromPresetList();
    EXPECT_EQ(tour->step(), 3);
    EXPECT_TRUE(OmniOnboarding::active);
    OmniTour::startFromPresetEditing();
    ASSERT_EQ(tour->step(), 5);
    for (int step : {6, 7, 8, 9}) {
        pressDim();
        ASSERT_EQ(tour->step(), step);
    }
    QTest::mousePress(cardControl("toggle"), Qt::LeftButton);
    EXPECT_FALSE(tour->isShowing());
    EXPECT_FALSE(OmniOnboarding::active);
    EXPECT_EQ(Signer::instance().hideTutorial, "0");
    EXPECT_EQ(eventNames(), (QStringList{"OnPreferencesClosingEvent", "OnChangeTutorial"}));
}

TEST_F(OmniTourTest, TheMarkerAroundTheHighlightPulses) {
    OmniTour::startFromHeader(true);
    ASSERT_EQ(tour->step(), 11);
    const QRect area = tour->highlight();
    // A point left of the highlight, where the ring passes halfway through its period.
    const QPoint probe(area.left() - GuidedTour::kPulseSpread / 2, area.center().y());
    const auto brightness = [&] { return qGray(tour->grab().toImage().pixel(probe)); };
    EXPECT_EQ(tour->pulsePhase(), 0);
    const int dim = brightness();
    clock.advance(600);
    EXPECT_NEAR(tour->pulsePhase(), 0.5, 1e-9);
    shoot(page, "omni_tour", "pulse-half");
    EXPECT_GT(brightness(), dim + 15);
    // Round and round while the step shows; a new step starts it again at the edge.
    clock.advance(600);
    EXPECT_NEAR(tour->pulsePhase(), 0, 1e-9);
    EXPECT_EQ(brightness(), dim);
    pressDim();
    ASSERT_EQ(tour->step(), 12);
    EXPECT_NEAR(tour->pulsePhase(), 0, 1e-9);
    // Closed: no pulse and no frame timer left.
    OmniTour::hideTour();
    EXPECT_EQ(tour->pulsePhase(), -1);
    EXPECT_EQ(clock.activeTimers(), 0);
}
