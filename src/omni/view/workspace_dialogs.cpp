// The workspace page's profile and settings dialogs.
#include "omni/view/workspace_dialogs.h"

#include "helpers/bloc/state_applier.h"
#include "omni/view/omni_page.h"
#include "omni/view/settings_modal.h"
#include "omni/view/user_details.h"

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
}

}  // namespace velmora::standalone
