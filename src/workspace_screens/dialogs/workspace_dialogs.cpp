// The workspace page's profile and settings dialogs and its preset editor.
#include "workspace_screens/dialogs/workspace_dialogs.h"

#include "core/bloc/state_applier.h"
#include "workspace_screens/dialogs/settings_modal.h"
#include "workspace_screens/dialogs/user_details.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/preferences_page.h"
#include "workspace_screens/tour/omni_tour.h"

namespace velmora::standalone {

namespace {

// `overlay` applies every new state of `bloc` (the page owns both; the overlay goes first).
template <typename Overlay>
Overlay* following(Overlay* overlay, const std::shared_ptr<OmniStates>& bloc) {
    auto* applier = new StateApplier(
        bloc.get(), [overlay, bloc] { overlay->applyState(*bloc->state()); }, overlay);
    applier->applyNow();
    return overlay;
}

}  // namespace

void installWorkspaceDialogs() {
    OmniPageHooks::settingsModal = [](std::shared_ptr<OmniStates> bloc, QWidget* parent) -> QWidget* {
        return following(new omni::SettingsModal(parent), bloc);
    };
    OmniPageHooks::userDetails = [](std::shared_ptr<OmniStates> bloc, QWidget* parent) -> QWidget* {
        return following(new UserDetails(parent), bloc);
    };
    OmniPageHooks::preferencesPage = [](std::shared_ptr<OmniStates> bloc, QWidget* parent) -> QWidget* {
        return following(new PreferencesPage(parent), bloc);
    };
    // The editor's help icons start the workspace tour at the list or at the editing steps.
    PreferencesPage::setHelpHandler([](const QString& step) {
        if (step == QLatin1String("onboard.omni.preferences.list"))
            OmniTour::startFromPresetList();
        else
            OmniTour::startFromPresetEditing();
    });
}

}  // namespace velmora::standalone
