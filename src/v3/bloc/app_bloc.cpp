// The process start-up controller.
#include "v3/bloc/app_bloc.h"

#include "engaged_parameters.h"
#include "helpers/utils/clock.h"
#include "helpers/utils/trace_event.h"
#include "main.h"
#include "v3/logic/signer_bean.h"

namespace velmora::process {

// Runs the start-up sequence and publishes its steps as states. The initialize event leads to
// onInitialize, which reports each step through emitStatus; that writes the shared
// GlobalSigningState before it emits, so a listener reading the board finds the new status already
// there. The constructor takes its first state from the same board.
std::shared_ptr<const AppState> AppState::of(AppV3StateType status) {
    auto state = std::make_shared<AppState>();
    state->status = status;
    return state;
}

QString AppState::className() const {
    switch (status) {
        case AppV3StateType::none:
            return QStringLiteral("AppInitialState");
        case AppV3StateType::initializing:
            return QStringLiteral("AppInitializingState");
        case AppV3StateType::initialized:
            return QStringLiteral("AppInitializedState");
        case AppV3StateType::failure:
            return QStringLiteral("AppFailedState");
    }
    // Gives an empty name for a status value not listed in the switch.
    return {};
}

AppBloc::AppBloc()
    : Bloc(AppState::of(GlobalSigningState::instance().appStatus), loggerName15(QStringLiteral("AppBloc"))) {
    on<OnInitializeEvent>([this](auto) { return onInitialize(); });
    // Accepted without effect: no state, no log line.
    on<OnLogoutEvent>([](auto) -> QCoro::Task<> { co_return; });
}

void AppBloc::emitStatus(AppV3StateType status) {
    GlobalSigningState::instance().appStatus = status;
    emitState(AppState::of(status));
}

QCoro::Task<> AppBloc::onInitialize() {
    TraceEvent trace(QStringLiteral("BLC.APP.INIT.START"));
    logger().info(trace.toString() + QStringLiteral("..."));
    try {
        // Read inside the try, so an exception raised while fetching the parameters also ends in
        // the failure state.
        const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
        trace.append(QStringLiteral(": ") + parameters.tenant() + QStringLiteral("/") + parameters.brand());
        emitStatus(AppV3StateType::initializing);
        trace.append("|EMIT");
        // The initializing state stands for one second before the verdict, whatever the parameters
        // say.
        co_await Clock::instance().sleep(std::chrono::milliseconds(1000));
        if (parameters.valid) {
            trace.append("|FINISH.OK");
            emitStatus(AppV3StateType::initialized);
        } else {
            trace.append(QStringLiteral("|") + parameters.errorCode);
            // Set before the failure state goes out, so the error code is already in SignerBean
            // when listeners react.
            SignerBean::instance().setError(parameters.errorCode, QString());
            emitStatus(AppV3StateType::failure);
        }
    } catch (const std::exception& e) {
        trace.appendException(e);
        emitStatus(AppV3StateType::failure);
    }
    // Both outcomes and the exception path end here, so one trace line covers the whole run.
    trace.traceCall(logger());
}

}  // namespace velmora::process
