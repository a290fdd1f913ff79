// The login form: logo, user id and password fields bound to the login controller's process-wide field
// controllers, the password-recovery link, the login button and the bottom row with the tour and settings
// buttons. The button and Enter in the password field send the login; the controller checks the lengths.
#pragma once

#include <QList>
#include <QWidget>
#include <memory>

class QAction;
class QLineEdit;
class QToolButton;

namespace velmora {
class CustomPopupMenu;
class MyButton;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class AuthBloc;

class AuthForm : public QWidget {
    Q_OBJECT
public:
    explicit AuthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

    QLineEdit* useridField() const { return _userid; }
    QLineEdit* passwordField() const { return _password; }
    QAction* visibilitySwitch() const { return _visibility; }
    // The switch's button in the password field (a Tab stop after the field).
    QToolButton* visibilityButton() const { return _visibilityButton; }
    MyButton* loginButton() const { return _login; }
    QWidget* recoveryLink() const { return _recovery; }
    QWidget* tourButton() const { return _tour; }
    CustomPopupMenu* settingsButton() const { return _settings; }
    // The login tour's targets, in its order: user id field, password field, settings button.
    QList<QWidget*> focusNodes() const;
    bool obscurePassword() const { return _obscurePassword; }
    // The password field's borders are red (the form was built from a refused login).
    bool showsFailure() const { return _failure; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyState();
    void setObscurePassword(bool obscure);
    void setFailure(bool failure);

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier;
    QLineEdit* _userid;
    QLineEdit* _password;
    QAction* _visibility;
    QToolButton* _visibilityButton;
    MyButton* _login;
    QWidget* _recovery;
    QWidget* _tour;
    CustomPopupMenu* _settings;
    bool _obscurePassword = true;
    bool _failure = false;
};

}  // namespace velmora::standalone
