// The login controller: first display and logout.
#include "auth/bloc/auth_bloc.h"

#include "auth/model/signer.h"
#include "helpers/services/documents/store_service.h"
#include "helpers/utils/clock.h"
#include "helpers/utils/trace_event.h"

namespace velmora::standalone {

// Answers the login controller's two events, the first display after a half-second wait and logout
// at once, and both end by emitting the edit state. Each emission carries a new AuthState stamped
// with the Clock's time. The names below are indexed by the enum's value, so their order must
// follow AuthStateType.
QString authStateTypeName(AuthStateType type) {
    static const char* names[] = {"initial", "edit", "inProgress", "failure", "success", "entraID"};
    return QStringLiteral("AuthStateType.") + QString::fromLatin1(names[static_cast<int>(type)]);
}

std::shared_ptr<const AuthState> AuthState::of(AuthStateType type) {
    auto state = std::make_shared<AuthState>();
    state->time = Clock::instance().nowMs();
    state->type = type;
    return state;
}

AuthBloc::AuthBloc() : Bloc(AuthState::of(AuthStateType::initial), loggerName15(QStringLiteral("AuthBloc"))) {
    on<OnInitializedEvent>([this](auto) { return onInitialized(); });
    on<OnLogoutEvent>([this](auto) { return onLogout(); });
}

QCoro::Task<> AuthBloc::onInitialized() {
    TraceEvent trace(QStringLiteral("ON.INITIALIZED: "));
    co_await Clock::instance().sleep(std::chrono::milliseconds(500));
    trace.append(authStateTypeName(AuthStateType::edit));
    emitAuthState(AuthStateType::edit);
    trace.traceCall(logger());
}

QCoro::Task<> AuthBloc::onLogout() {
    TraceEvent trace(QStringLiteral("ON.LOGOUT: "));
    Signer& signer = Signer::instance();
    // Cleared before the edit state is emitted, so whoever reacts to that state no longer finds
    // the password or code; userid is not cleared here.
    signer.password.clear();
    signer.otp.clear();
    // The signed copies of this session's documents go with it.
    StoreService::instance().discardTemporaries();
    trace.append(authStateTypeName(AuthStateType::edit));
    emitAuthState(AuthStateType::edit);
    trace.traceCall(logger());
    // Nothing above is awaited, so this statement alone makes the function a coroutine, as its
    // Task return type needs.
    co_return;
}

}  // namespace velmora::standalone
