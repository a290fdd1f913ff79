// The root shell of the process interface: creates the start-up controller, copies the launch
// parameters into the process token, shows the splash, and opens the signing, designer or failure
// page on the controller's states.
#pragma once

#include <QWidget>
#include <memory>

#include "core/platform/session_timeout_manager.h"

namespace velmora {
class PageNavigator;
}

namespace velmora::process {

class AppBloc;

class AppView : public QWidget {
    Q_OBJECT
public:
    explicit AppView(std::shared_ptr<AppBloc> bloc, QWidget* parent = nullptr);

    PageNavigator* navigator() const { return _navigator; }
    SessionTimeoutManager* sessionTimeout() const { return _sessionTimeout; }

private:
    void applyState();

    std::shared_ptr<AppBloc> _bloc;
    PageNavigator* _navigator;
    SessionTimeoutManager* _sessionTimeout;
};

class AppV3 : public QWidget {
    Q_OBJECT
public:
    // Creates its own start-up controller unless one is given (tests give one to drive the states).
    explicit AppV3(std::shared_ptr<AppBloc> bloc = nullptr, QWidget* parent = nullptr);

    const std::shared_ptr<AppBloc>& bloc() const { return _bloc; }
    AppView* view() const { return _view; }

private:
    std::shared_ptr<AppBloc> _bloc;
    AppView* _view;
};

}  // namespace velmora::process
