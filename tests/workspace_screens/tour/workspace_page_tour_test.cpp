// The tour and the two dialogs in the real workspace page: the tour starts by itself over an empty page at
// the header's help icon, the header's help icon starts it again; the settings dialog and the profile follow
// the page controller's states. Screens under build/test-output/workspace_page_tour/.
#include <gtest/gtest.h>

#include <QTest>

#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "support/fake_clock.h"
#include "support/qt_wait.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/dialogs/settings_modal.h"
#include "workspace_screens/dialogs/user_details.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/preferences_page.h"
#include "workspace_screens/tour/omni_tour.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspacePageTourTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        WorkspaceViewTest::SetUp();
        PlatformInformation::init();
        installWorkspaceDialogs();
    }
    void TearDown() override {
        page.reset();
        window.reset();
        OmniPageHooks::settingsModal = nullptr;
        OmniPageHooks::userDetails = nullptr;
        OmniPageHooks::preferencesPage = nullptr;
        PreferencesPage::setHelpHandler(nullptr);
        WorkspaceViewTest::TearDown();
    }
    void open() {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        page = std::make_unique<OmniPage>();
        page->setParent(window.get());
        page->setGeometry(window->rect());
        window->show();
        VTRY_COMPARE(stack().numDoc(), 1);
        QCoreApplication::processEvents();
    }
    template <typename T>
    T* overlay() const {
        for (QWidget* w : page->overlays())
            if (auto* match = qobject_cast<T*>(w)) return match;
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<OmniPage> page;
};

}  // namespace

TEST_F(WorkspacePageTourTest, TourStartsByItselfAtTheHelpIconAndFromIt) {
    Signer::instance().hideTutorial = "0";
    Signer::instance().autoTutorial = true;
    open();
    OmniTour* tour = OmniTour::current();
    ASSERT_TRUE(tour);
    // Started by the page's frames, 350 ms later on the program clock (the test's clock is the real one).
    VTRY_VERIFY(tour->isShowing());
    EXPECT_EQ(tour->step(), 0);
    EXPECT_TRUE(OmniOnboarding::active);
    QWidget* help = page->findChild<QWidget*>(OmniOnboarding::focusName("onboard.omni.intro.nodoc"));
    ASSERT_TRUE(help);
    const QRect target(tour->mapFromGlobal(help->mapToGlobal(QPoint())), help->size());
    EXPECT_TRUE(tour->highlight().contains(target));
    shoot(window.get(), "workspace_page_tour", "auto-start");
    QTest::mouseClick(tour->card()->findChild<QWidget*>("GuidedTour:close"), Qt::LeftButton);
    EXPECT_FALSE(tour->isShowing());
    EXPECT_FALSE(OmniOnboarding::active);

    // The header's help icon starts it again from the first step.
    QTest::mouseClick(help, Qt::LeftButton);
    VTRY_VERIFY(tour->isShowing());
    EXPECT_EQ(tour->step(), 0);
    OmniTour::hideTour();
    EXPECT_FALSE(tour->isShowing());
}

TEST_F(WorkspacePageTourTest, DialogsFollowThePageControllersStates) {
    open();
    auto* settings = overlay<omni::SettingsModal>();
    auto* profile = overlay<UserDetails>();
    ASSERT_TRUE(settings && profile);
    EXPECT_FALSE(settings->isShowing());
    page->bloc()->add<OnOmniSettingsEvent>();
    VTRY_VERIFY(settings->isShowing());
    EXPECT_EQ(settings->geometry(), page->rect());
    shoot(window.get(), "workspace_page_tour", "settings-dialog");
    QTest::mouseClick(settings->findChild<QWidget*>("OmniSettingsModalClose"), Qt::LeftButton);
    VTRY_VERIFY(!settings->isShowing());
    EXPECT_FALSE(profile->card());

    // The preset editor is installed the same way and opens on the menus' event.
    auto* presets = overlay<PreferencesPage>();
    ASSERT_TRUE(presets);
    EXPECT_FALSE(presets->shown());
    page->bloc()->add<OnPreferencesLoadingEvent>();
    VTRY_VERIFY(presets->shown());
    shoot(window.get(), "workspace_page_tour", "preset-editor");
    // Its help icon starts the tour at the preset list, which the editor has made that step's target.
    QTest::mouseClick(presets->findChild<QWidget*>("PreferencesListHelp"), Qt::LeftButton);
    OmniTour* tour = OmniTour::current();
    ASSERT_TRUE(tour);
    VTRY_VERIFY(tour->isShowing());
    EXPECT_EQ(tour->step(), OmniOnboarding::stepIndexOf(QStringLiteral("onboard.omni.preferences.list")));
    shoot(window.get(), "workspace_page_tour", "preset-editor-tour");
    OmniTour::hideTour();
}
