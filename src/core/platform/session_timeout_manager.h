// The session-timeout watcher of the root shells. Activity is a pointer press in the application;
// a press opens a new inactivity period unless it follows a counted press by less than the debounce
// time. Leaving the application (inactive, hidden or suspended) holds the time of departure; coming
// back after more than the focus-loss duration reports a focus-loss timeout. All times read the
// injectable clock.
#pragma once

#include <QDateTime>
#include <QObject>
#include <memory>

namespace velmora {

class ClockTimer;

enum class SessionTimeoutState { userInactivity, appFocusTimeout };

struct SessionConfig {
    qint64 invalidateSessionForUserInactivityMs = 900'000;
    qint64 invalidateSessionForAppLostFocusMs = 900'000;
};

class SessionTimeoutManager : public QObject {
    Q_OBJECT
public:
    explicit SessionTimeoutManager(SessionConfig config, qint64 userActivityDebounceMs = 1000,
                                   QObject* parent = nullptr);
    ~SessionTimeoutManager() override;

    const SessionConfig& config() const { return _config; }

    // Counts pointer presses delivered to the application's windows and follows the application state.
    void watchApplication();

    // A pointer press.
    void recordActivity();
    // The application's state changed (active, inactive, hidden, suspended).
    void applicationStateChanged(Qt::ApplicationState state);

    bool inactivityTimerRunning() const;

Q_SIGNALS:
    // Each timeout once; the watcher keeps running afterwards.
    void timedOut(velmora::SessionTimeoutState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SessionConfig _config;
    qint64 _debounceMs;
    bool _gateOpen = true;
    std::unique_ptr<ClockTimer> _inactivityTimer;
    std::unique_ptr<ClockTimer> _gateTimer;
    QDateTime _departure;
};

}  // namespace velmora
