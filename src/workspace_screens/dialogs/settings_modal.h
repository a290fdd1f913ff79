// The workspace's settings dialog: the shared settings page in a card over a dark veil, drawn while the
// workspace state asks for it (the login page has its own twin). It is always in the workspace page's
// stack and hidden while it draws nothing.
#pragma once

#include "standalone_screens/settings/settings_modal_base.h"

namespace velmora::standalone::omni {

class SigningState;

class SettingsModal : public SettingsModalBase {
    Q_OBJECT
public:
    explicit SettingsModal(QWidget* parent = nullptr);

    // Opens the dialog for a state whose settings marker is `show` (an open dialog keeps its page), else
    // takes it away.
    void applyState(const SigningState& state);

protected:
    void closePressed() override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace velmora::standalone::omni
