// The session-timeout watcher.
#include "core/platform/session_timeout_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include "core/utils/clock.h"

namespace velmora {

// Two independent paths lead to timedOut. Presses seen by the event filter go to recordActivity,
// which restarts the inactivity timer and shuts a gate that a second timer reopens; state changes
// are measured from a stored departure time when the application becomes active again. The
// inactivity timer first starts with a counted press, not here.
SessionTimeoutManager::SessionTimeoutManager(SessionConfig config, qint64 userActivityDebounceMs,
                                             QObject* parent)
    : QObject(parent), _config(config), _debounceMs(userActivityDebounceMs) {
    _inactivityTimer = Clock::instance().createTimer();
    _inactivityTimer->onTimeout = [this] { Q_EMIT timedOut(SessionTimeoutState::userInactivity); };
    _gateTimer = Clock::instance().createTimer();
    _gateTimer->onTimeout = [this] { _gateOpen = true; };
}

SessionTimeoutManager::~SessionTimeoutManager() = default;

void SessionTimeoutManager::watchApplication() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return;
    application->installEventFilter(this);
    connect(application, &QGuiApplication::applicationStateChanged, this,
            &SessionTimeoutManager::applicationStateChanged);
}

bool SessionTimeoutManager::eventFilter(QObject* watched, QEvent* event) {
    // A press reaches the window first, then its widget and that widget's parents; the debounce gate
    // counts it once.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched->isWidgetType() || qobject_cast<QWindow*>(watched)))
        recordActivity();
    // The base filter returns false, so the press still reaches its target.
    return QObject::eventFilter(watched, event);
}

void SessionTimeoutManager::recordActivity() {
    // An ignored press extends neither timer: with a 1000 ms debounce and presses at 0, 600 and
    // 1100 ms, the one at 600 is dropped and the one at 1100 counts.
    if (!_gateOpen) return;
    _inactivityTimer->stop();
    _inactivityTimer->start(_config.invalidateSessionForUserInactivityMs, false);
    _gateOpen = false;
    _gateTimer->start(_debounceMs, false);
}

void SessionTimeoutManager::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        if (!_departure.isValid()) return;
        const qint64 away = _departure.msecsTo(Clock::instance().now());
        // Cleared so that the next departure is recorded afresh.
        _departure = QDateTime();
        if (away > _config.invalidateSessionForAppLostFocusMs)
            Q_EMIT timedOut(SessionTimeoutState::appFocusTimeout);
        return;
    }
    // Only the first step away sets the time; going from inactive to hidden must not shorten the
    // measured absence.
    if (!_departure.isValid()) _departure = Clock::instance().now();
}

bool SessionTimeoutManager::inactivityTimerRunning() const {
    return _inactivityTimer->isActive();
}

}  // namespace velmora
