// The pieces the login form and the organisation card share: the bottom row's "powered by" part and
// settings button, and the failure message of a refused login.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace velmora {
class CustomPopupMenu;
}

namespace velmora::standalone {

class AuthState;

// The translation of "label.login.powered.by", a blank and the company picture inside the line; none
// when the translation is empty.
QWidget* makePoweredBy();
// The settings button: opens the login menu (180 wide) in a popup below itself.
CustomPopupMenu* makeLoginSettingsButton();
// A state of type failure shows the refusal once: after the current frame the window's previous bar is
// hidden and a red floating bar with the message of the session's code is shown for 3 seconds.
void showLoginFailureOnce(QWidget* context, std::shared_ptr<const AuthState> state);

}  // namespace velmora::standalone
