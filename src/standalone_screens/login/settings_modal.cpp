// Login settings dialog.
#include "standalone_screens/login/settings_modal.h"

#include "core/bloc/state_applier.h"
#include "standalone/login/auth_bloc.h"

namespace velmora::standalone {

// Ties the shared settings dialog to the login controller: each applied state shows or closes it.
// The close button only adds an event, so the dialog goes when the state changes.
SettingsModal::SettingsModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : SettingsModalBase({.name = QStringLiteral("SettingsModal"),
                         .title = {.maxLines = 1},
                         .padding = QMarginsF(24, 16, 24, 16),
                         .centredOnNarrow = true},
                        parent),
      _bloc(std::move(bloc)) {
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

void SettingsModal::applyState() {
    const auto state = _bloc->state();
    // A state with any status other than show closes the dialog.
    showFor(state->settingsModalStatus == SettingsModalStatus::show, state->name());
}

void SettingsModal::closePressed() {
    _bloc->add<OnSettingsDialogClosingEvent>();
}

}  // namespace velmora::standalone
