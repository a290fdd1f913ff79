// The workspace's settings dialog.
#include "workspace_screens/dialogs/settings_modal.h"

#include <QMouseEvent>

#include "core/brand/abstract_color.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "workspace_model/state/signing_state.h"

namespace velmora::standalone::omni {

// Fits the shared settings card to the workspace: the constructor only supplies its look, and each
// workspace state decides through applyState whether it is drawn. The close button hides nothing
// here; it posts an event, and the dialog goes once a state arrives whose marker is no longer
// `show`.
SettingsModal::SettingsModal(QWidget* parent)
    : SettingsModalBase({.name = QStringLiteral("OmniSettingsModal"),
                         .title = {.color = QColor::fromRgba(palette::kBlue), .fontSize = 18, .maxLines = 1},
                         .columnSpacing = 0,
                         .headerMargins = QMargins(10, 0, 0, 0),
                         .closeIconSize = 26,
                         .bodyMargins = QMargins(10, 0, 10, 0),
                         .padding = QMarginsF(0, 8, 0, 8),
                         .borderRadius = 10},
                        parent) {}

void SettingsModal::applyState(const SigningState& state) {
    showFor(state.settingsModalStatus == SettingsModalStatus::show, state.name());
}

void SettingsModal::closePressed() {
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnOmniSettingsClosingEvent>());
}

// Accepting the press also stops Qt from handing it on to the parent widget.
void SettingsModal::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora::standalone::omni
