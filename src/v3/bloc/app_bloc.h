// The process start-up controller. This first form checks the launch parameters one second after
// `OnInitializeEvent` and reports initialized or failure; the process root routes on its states.
#pragma once

#include "helpers/bloc/bloc.h"
#include "v3/logic/global_signing_state.h"

namespace velmora::process {

struct AppEvent {
    virtual ~AppEvent() = default;
};
struct OnInitializeEvent : AppEvent {};
// Sent by the root on a logout notification; it has no effect.
struct OnLogoutEvent : AppEvent {};

struct AppState {
    AppV3StateType status = AppV3StateType::none;
    static std::shared_ptr<const AppState> of(AppV3StateType status);
    // The state's class name, for the root's trace line.
    QString className() const;
};

class AppBloc : public Bloc<AppEvent, AppState> {
public:
    AppBloc();

protected:
    // Sets the board and emits; open to subclasses (tests drive the root's routing this way).
    void emitStatus(AppV3StateType status);

private:
    QCoro::Task<> onInitialize();
};

}  // namespace velmora::process
