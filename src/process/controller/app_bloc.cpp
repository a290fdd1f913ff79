// The process start-up controller.
#include "process/controller/app_bloc.h"

#include <QUrl>

#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/logging/trace_event.h"
#include "core/platform/browser_opener.h"
#include "core/utils/clock.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

// Runs the application's start-up check and turns its outcome into states. Initialisation starts a
// status poller, waits one second, then checks the launch parameters and writes the result to the
// board's appStatus instead of emitting it. The poller's readings come back as
// OnInitializingEvent, whose handler emits the matching state and stops the poller on initialized
// or failure. Error details go to SignerBean before the status turns to failure, so they are in
// place when the failure is announced.
AppState::AppState() : status(GlobalSigningState::instance().appStatus) {}

std::shared_ptr<const AppState> AppState::of(AppV3StateType status) {
    switch (status) {
        case AppV3StateType::initializing:
            return std::make_shared<const AppInitializingState>();
        case AppV3StateType::initialized:
            return std::make_shared<const AppInitializedState>();
        case AppV3StateType::failure:
            return std::make_shared<const AppFailedState>();
        case AppV3StateType::none:
            break;
    }
    auto initial = std::make_shared<AppInitialState>();
    // Replaces the status the constructor copied from the board: with the board at failure, the
    // state made for none would otherwise carry failure. The pointer is non-const for this one
    // write and becomes const on return.
    initial->status = AppV3StateType::none;
    return initial;
}

// A controller made while the board still holds an earlier status starts with an AppInitialState
// that carries that status, since nothing here resets the board.
AppBloc::AppBloc()
    : Bloc(std::make_shared<const AppInitialState>(), loggerName15(QStringLiteral("AppBloc"))) {
    on<OnInitializeEvent>([this](auto) { return onInitialize(); });
    on<OnInitializingEvent>([this](auto event) { return onInitializing(event->status); });
    // The address is passed by value, so the coroutine has its own copy after this lambda has
    // returned and let go of the event.
    on<OnReturnExternalEvent>([this](auto event) { return onReturnExternal(event->url); });
    // Accepted without effect: no state, no log line.
    on<OnLogoutEvent>([](auto) -> QCoro::Task<> { co_return; });
}

// The board is written before the state goes out, so a listener that reads the board on receiving
// the state finds the same status there.
void AppBloc::emitStatus(AppV3StateType status) {
    GlobalSigningState::instance().appStatus = status;
    emitState(AppState::of(status));
}

// An exception on either side of the wait, one from check included, ends in the catch blocks,
// which record an error and set the board to failure. They emit no AppFailedState themselves; that
// is left to the poller's reading.
QCoro::Task<> AppBloc::onInitialize() {
    TraceEvent trace(QStringLiteral("BLC.APP.INIT.START"));
    logger().info(trace.toString() + QStringLiteral("..."));
    GlobalSigningState& board = GlobalSigningState::instance();
    try {
        const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
        trace.append(QStringLiteral(": ") + parameters.tenant() + QStringLiteral("/") + parameters.brand());
        startStatusPoller();
        trace.append("|STREAM");
        emitState(std::make_shared<const AppInitializingState>());
        trace.append("|EMIT");
        board.appStatus = AppV3StateType::initializing;
        // Suspends this coroutine without blocking the thread, so the check starts no sooner than
        // one second after the initializing state went out.
        auto call = Clock::instance().sleep(std::chrono::milliseconds(1000));
        co_await std::move(call);
        check(trace);
    } catch (const CalvixException& e) {
        trace.append(QStringLiteral("|EXC.XQE: ") + e.code() + QLatin1Char('-') + e.message());
        SignerBean::instance().setError(e.code(), e.message());
        board.appStatus = AppV3StateType::failure;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        trace.append(QStringLiteral("|EXC.EXC: ") + text);
        // Recorded, so the failure page never shows an empty code.
        SignerBean::instance().setError(QStringLiteral("A.GENERIC"), text);
        board.appStatus = AppV3StateType::failure;
    }
    // A start that failed before its poller ran still reaches the failure page.
    if (!_statusSubscription) startStatusPoller();
    trace.traceCall(logger());
}

// Needs a controller already owned by a shared_ptr, because shared_from_this has nothing to share
// before that; it cannot be called from the constructor.
void AppBloc::startStatusPoller() {
    // The poller's readings come back as events; the controller may be gone by then.
    std::weak_ptr<AppBloc> self = std::static_pointer_cast<AppBloc>(shared_from_this());
    // Drops the old subscription before the new one starts. Assignment alone would destroy it only
    // after check had returned, leaving both alive for a moment.
    _statusSubscription.reset();
    _statusSubscription = _statusPoller.check([self](AppV3StateType status) {
        if (auto bloc = self.lock()) bloc->add<OnInitializingEvent>(status);
    });
}

// Invalid parameters end the check before the tenant is looked up, and their own error code is
// recorded with an empty message. Past that point the host alone decides: a blank one is a tenant
// error. Each path that returns leaves either initialized or failure on the board.
void AppBloc::check(TraceEvent& trace) {
    const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
    GlobalSigningState& board = GlobalSigningState::instance();
    if (!parameters.valid) {
        trace.append(QStringLiteral("|") + parameters.errorCode);
        SignerBean::instance().setError(parameters.errorCode, QString());
        board.appStatus = AppV3StateType::failure;
        return;
    }
    // " calvix " names the platform of "calvix"; the sub-code of a failure shows the tenant as given.
    const QString tenant = parameters.tenant();
    const QString host = ClientEnvironment::envHost(tenant.trimmed());
    if (!host.trimmed().isEmpty()) {
        // Set before the status, so whoever acts on initialized already finds the platform
        // address.
        calvixHost = host;
        board.appStatus = AppV3StateType::initialized;
        trace.append(QStringLiteral("|") + host + QStringLiteral("|FINISH.OK"));
    } else {
        trace.append("|TENANT.INVALID");
        SignerBean::instance().setError(QStringLiteral("A.TENANT"), QStringLiteral("Tenant host (") + tenant +
                                                                        QStringLiteral(") error (test)"));
        board.appStatus = AppV3StateType::failure;
    }
}

// A reading of initializing keeps the subscription, so later readings can still arrive. Both end
// statuses drop it before emitting. A reading of none emits nothing and leaves the subscription as
// it is, adding only the trace line.
QCoro::Task<> AppBloc::onInitializing(AppV3StateType status) {
    TraceEvent trace(QStringLiteral("BLC.APP.INIT.DOING: ") + valueName(status));
    try {
        switch (status) {
            case AppV3StateType::initializing:
                emitState(std::make_shared<const AppInitializingState>());
                trace.append("|WAITING");
                break;
            case AppV3StateType::initialized:
                _statusSubscription.reset();
                emitState(std::make_shared<const AppInitializedState>());
                trace.append("|FINISH.OK");
                break;
            case AppV3StateType::failure:
                _statusSubscription.reset();
                emitState(std::make_shared<const AppFailedState>());
                trace.append("|FINISH.KO");
                break;
            case AppV3StateType::none:
                break;
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
    co_return;
}

// The percent sign is among the characters kept, so parts already encoded are not encoded twice:
// "a b%20c" becomes "a%20b%20c". Strict parsing then gives an invalid address for a malformed
// escape such as "%zz".
QCoro::Task<> AppBloc::onReturnExternal(QString url) {
    TraceEvent trace(QStringLiteral("BLC.APP.REDIRECT.EXTERNAL"));
    try {
        // Characters that cannot stand in an address are percent-encoded, the others kept.
        const QUrl address = QUrl::fromEncoded(
            QUrl::toPercentEncoding(url, QByteArrayLiteral("!#$&'()*+,/:;=?@[]~%")), QUrl::StrictMode);
        // Only an absolute http or https address ever reaches the browser.
        if (BrowserOpener::isOpenable(address) && BrowserOpener::instance().open(address)) {
            trace.append("|OPENED");
        } else {
            // Reached both when the address is refused and when the browser fails to open it.
            // Either way the outcome is only traced: no state is emitted and no error is recorded.
            trace.append("|NOT.OPENABLE");
            VLOG_FINE(logger(), QStringLiteral("Impossibile andare al sistema chiamante"));
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
    co_return;
}

}  // namespace velmora::process
