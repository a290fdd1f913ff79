// The root shell of the standalone interface: creates the login controller, asks the host for a file
// the program was started with, and routes between the login, dashboard and workspace pages on the
// controller's states. A session timeout logs the user out.
#pragma once

#include <QWidget>
#include <memory>

#include "core/platform/session_timeout_manager.h"

namespace velmora {
class PageNavigator;
}

namespace velmora::standalone {

class AuthBloc;

class AppView : public QWidget {
    Q_OBJECT
public:
    explicit AppView(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);

    PageNavigator* navigator() const { return _navigator; }
    SessionTimeoutManager* sessionTimeout() const { return _sessionTimeout; }
    static SessionConfig sessionConfig() { return SessionConfig{900'000, 900'000}; }

private:
    void onAuthState();
    void onLogoutNotification();

    std::shared_ptr<AuthBloc> _bloc;
    PageNavigator* _navigator;
    SessionTimeoutManager* _sessionTimeout;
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
