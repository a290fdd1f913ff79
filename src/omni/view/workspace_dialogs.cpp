// The workspace page's profile and settings dialogs and its preset editor.
#include "omni/view/workspace_dialogs.h"

#include "core/bloc/state_applier.h"
#include "omni/view/omni_page.h"
#include "omni/view/omni_tour.h"
#include "omni/view/settings_modal.h"
#include "omni/view/user_details.h"
#include "pref/view/color_picker_dialog.h"
#include "pref/view/preferences_page.h"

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
