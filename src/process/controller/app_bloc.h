// The process start-up controller: once per run it checks the launch parameters, resolves the tenant's
// process platform address, records a failure for the failure page, and reports initialized or failure
// through the board's application status and its poller. It also opens the calling system's return
// address when the failure page asks for it.
#pragma once

#include <QString>
#include <memory>

#include "core/bloc/bloc.h"
#include "model/progress/process/global_signing_state.h"
#include "process/progress/app_v3_initializing_status.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::process {

class AppEvent {
public:
    virtual ~AppEvent() = default;
};
// Sent by the root right after it created the controller.
class OnInitializeEvent final : public AppEvent {};
// One reading of the start-up poller.
class OnInitializingEvent final : public AppEvent {
public:
    explicit OnInitializingEvent(AppV3StateType status) : status(status) {}
    const AppV3StateType status;
};
// The return button of the failure page, with the launch parameter redirect_uri.
class OnReturnExternalEvent final : public AppEvent {
public:
    explicit OnReturnExternalEvent(QString url) : url(std::move(url)) {}
    const QString url;
};
// Sent by the root on a logout notification; it has no effect.
class OnLogoutEvent final : public AppEvent {};

// A start-up state: its status, copied from the board when made and then set to the state's own.
class AppState {
public:
    virtual ~AppState() = default;
    AppV3StateType status;
    // The state's class name, for the root's trace line.
    virtual QString className() const = 0;
    // The state of a status: initial (none), initializing, initialized or failed.
    static std::shared_ptr<const AppState> of(AppV3StateType status);

protected:
    AppState();
};
class AppInitialState final : public AppState {
public:
    QString className() const override { return QStringLiteral("AppInitialState"); }
};
class AppInitializingState final : public AppState {
public:
    AppInitializingState() { status = AppV3StateType::initializing; }
    QString className() const override { return QStringLiteral("AppInitializingState"); }
};
class AppInitializedState final : public AppState {
public:
    AppInitializedState() { status = AppV3StateType::initialized; }
    QString className() const override { return QStringLiteral("AppInitializedState"); }
};
class AppFailedState final : public AppState {
public:
    AppFailedState() { status = AppV3StateType::failure; }
    QString className() const override { return QStringLiteral("AppFailedState"); }
};

class AppBloc : public Bloc<AppEvent, AppState> {
public:
    AppBloc();

protected:
    // Sets the board and emits; open to subclasses (tests drive the root's routing this way).
    void emitStatus(AppV3StateType status);

private:
    QCoro::Task<> onInitialize();
    QCoro::Task<> onInitializing(AppV3StateType status);
    QCoro::Task<> onReturnExternal(QString url);
    // The tenant's host into the platform address, or the failure recorded.
    void check(TraceEvent& trace);
    // Cancels a running subscription and starts the poller; its readings come back as events.
    void startStatusPoller();

    AppV3InitializingStatus _statusPoller;
    std::unique_ptr<Poller> _statusSubscription;
};

}  // namespace velmora::process
