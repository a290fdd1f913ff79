// The organisation card of the wide login page: the organisation's logo, name and a short explanation,
// the sign-in button and the bottom row with the settings button. While the login controller shows the
// sign-in, the card gives way to a window-sized area with a plain bar and the sign-in page.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "standalone_screens/login/oauth_form.h"

namespace velmora {
class CustomPopupMenu;
class MyButton;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class AuthBloc;

class OauthPage : public QWidget {
    Q_OBJECT
public:
    explicit OauthPage(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

    QWidget* card() const { return _card; }
    MyButton* signInButton() const { return _signIn; }
    CustomPopupMenu* settingsButton() const { return _settings; }
    // The sign-in page while it is open, else none.
    OauthForm* form() const { return _form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyState();

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier;
    QWidget* _card;
    QWidget* _signInArea;
    MyButton* _signIn;
    CustomPopupMenu* _settings;
    QPointer<OauthForm> _form;
};

}  // namespace velmora::standalone
