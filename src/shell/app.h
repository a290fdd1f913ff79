// The root shell of the standalone interface: creates the login controller, asks the host for a file
// the program was started with, and routes between the login, dashboard and workspace pages on the
// controller's states. A session timeout logs the user out. A close of the window while signed documents
// wait to be saved, or during a signing run, is held and the controller asks the person first
// (LeaveDialog, over every page).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/platform/session_timeout_manager.h"
#include "standalone/login/auth_state.h"
#include "viewkit/window/window_close.h"

namespace velmora {
class PageNavigator;
}

namespace velmora::standalone {

class AuthBloc;
class LeaveDialog;

class AppView : public QWidget, private WindowClose::Holder {
    Q_OBJECT
public:
    explicit AppView(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);
    ~AppView() override;

    PageNavigator* navigator() const { return _navigator; }
    SessionTimeoutManager* sessionTimeout() const { return _sessionTimeout; }
    LeaveDialog* leaveDialog() const { return _leave; }
    static SessionConfig sessionConfig() { return SessionConfig{900'000, 900'000}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onAuthState();
    void route(AuthStateType type);
    void onLogoutNotification();
    // Signed documents wait to be saved, or a run may sign some: the window stays and the person is asked
    // first.
    bool mayClose() override;

    std::shared_ptr<AuthBloc> _bloc;
    PageNavigator* _navigator;
    SessionTimeoutManager* _sessionTimeout;
    LeaveDialog* _leave;
    // The close of the window this view has a say in, and whether the person has answered its question.
    QPointer<WindowClose> _windowClose;
    bool _closeAnswered = false;
};

class App : public QWidget {
    Q_OBJECT
public:
    // Creates its own login controller unless one is given (tests give one to drive the states).
    explicit App(std::shared_ptr<AuthBloc> bloc = nullptr, QWidget* parent = nullptr);

    const std::shared_ptr<AuthBloc>& bloc() const { return _bloc; }
    AppView* view() const { return _view; }

private:
    void initOpenAs();

    std::shared_ptr<AuthBloc> _bloc;
    AppView* _view;
};

}  // namespace velmora::standalone
