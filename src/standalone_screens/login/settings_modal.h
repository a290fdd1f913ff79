// The login page's settings dialog: the settings page in a card over a dark layer, shown while the
// login controller's state says so. Every other login state (a login starting, a language change)
// closes it; a log-level change keeps it open with the same page.
#pragma once

#include <memory>

#include "standalone_screens/settings/settings_modal_base.h"

namespace velmora {
class StateApplier;
}

namespace velmora::standalone {

class AuthBloc;

class SettingsModal : public SettingsModalBase {
    Q_OBJECT
public:
    explicit SettingsModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

protected:
    void closePressed() override;

private:
    void applyState();

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier = nullptr;
};

}  // namespace velmora::standalone
