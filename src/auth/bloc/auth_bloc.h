// The login controller of the standalone interface. This first form handles the first display and the
// logout; the standalone root routes on the type of its states.
#pragma once

#include "events/dash_events.h"
#include "helpers/bloc/bloc.h"

namespace velmora::standalone {

enum class AuthStateType { initial, edit, inProgress, failure, success, entraID };

QString authStateTypeName(AuthStateType type);

struct AuthState {
    qint64 time = 0;
    AuthStateType type = AuthStateType::initial;
    static std::shared_ptr<const AuthState> of(AuthStateType type);
};

class AuthBloc : public Bloc<DashEvent, AuthState> {
public:
    AuthBloc();

protected:
    // Emits a state; open to subclasses (tests drive the root's routing this way).
    void emitAuthState(AuthStateType type) { emitState(AuthState::of(type)); }

private:
    QCoro::Task<> onInitialized();
    QCoro::Task<> onLogout();
};

}  // namespace velmora::standalone
