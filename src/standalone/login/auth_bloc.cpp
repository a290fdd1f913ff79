// The standalone login controller.
#include "standalone/login/auth_bloc.h"

#include <openssl/rand.h>

#include <QCoroTimer>
#include <exception>

#include "clients/process_platform/client_environment.h"
#include "clients/signing_service/call_text.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/validation/my_validators.h"
#include "model/signer/standalone/bind_models.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/menu_registry.h"

namespace velmora::standalone {

namespace {

// Turns the events of the login page, the menus and the window into states that the root routes
// on. Both logins, by password and by Entra ID, wait for the service's answer and meet in
// loginAnswered, which binds the signer, rebuilds the menus and launches the storing of the login.
// The ways of leaving share _leaving, _logouts and _timingOut: a question is asked, answered and
// carried out by leave or logOut, while a logout after inactivity may overtake it. Several
// handlers suspend, so they look again at this shared state after a wait before they act on it.
constexpr std::chrono::milliseconds kPause(500);
// How often a logout looks whether the signing run or the save it waits for has ended.
constexpr std::chrono::milliseconds kPollWhileBusy(200);

// The constructor registers the fields under these names, and fieldText and logOut look them up by
// the same names, so the three must agree.
const QString kUserid = QStringLiteral("userid");
const QString kPassword = QStringLiteral("password");

// Surrounding spaces are cut, from the password too, so the length check in onAuthentication
// counts the trimmed text. A field that was not registered gives an empty string, which that check
// then refuses.
QString fieldText(const QString& name) {
    const auto controller = AuthBloc::basicValidator().getController(name);
    return controller ? controller->text().trimmed() : QString();
}

// 16 bytes of the cryptographically secure random source as 32 lower-case hexadecimal digits.
QString newSignInState() {
    unsigned char bytes[16];
    // RAND_bytes reports success with exactly 1. Anything else throws, which onShowEntraID
    // catches, so no sign-in page is asked for with a state that was never filled.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("the random source gave no bytes for the sign-in state");
    // The length is passed explicitly because a random byte may be zero, and the text must not end
    // there: 16 bytes always give 32 digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// The rebuild of the menus after a login or a layout switch.
void resetMenus() {
    // Its callers change the signer's settings first, by binding a login or by setting dashKey,
    // and rebuild the menus only then.
    MenuRegistry::instance().reset({MenuKind::dash, MenuKind::omni, MenuKind::top});
}

}  // namespace

QString authStateTypeName(AuthStateType type) {
    // Indexed by the enumerator's numeric value, so the order must be that of the enum. A type
    // added there needs its name at the same place here, or the index runs past the end of the
    // array.
    static const char* names[] = {"initial", "edit", "inProgress", "failure", "success", "entraID"};
    return QStringLiteral("AuthStateType.") + QString::fromLatin1(names[static_cast<int>(type)]);
}

AuthState::AuthState() : time(Clock::instance().nowMs()) {}

void AuthState::stamp() {
    time = Clock::instance().nowMs();
}

// A function-local static, built on first use and shared by the whole process. It outlives each
// controller, which is why the constructor looks for a field before it adds one.
MyFormValidator& AuthBloc::basicValidator() {
    static MyFormValidator validator;
    return validator;
}

// Starts in AuthStateInitial and ties each event type to a coroutine. The lambdas hold a plain
// this, so they are valid only as long as the controller. Data an event carries is handed over as
// a by-value parameter, which the coroutine's frame keeps across its waits, whatever becomes of
// the event.
AuthBloc::AuthBloc() : Bloc(std::make_shared<AuthStateInitial>(), loggerName15(QStringLiteral("AuthBloc"))) {
    on<OnInitializedEvent>([this](auto) { return onInitialized(); });
    // The sender has already flipped the tutorial flag.
    on<OnChangeTutorial>([this](auto) {
        return onSettingStored(QStringLiteral("ON.CHANGE.TUTORIAL: "), Signer::instance().hideTutorial,
                               std::make_shared<LanguageState>());
    });
    on<OnShowEntraIDEvent>([this](auto) { return onShowEntraID(); });
    on<OnTokenEntraIDEvent>([this](auto) { return onTokenEntraID(); });
    on<OnAuthenticationEvent>([this](auto) { return onAuthentication(); });
    on<OnCancelLoginEvent>([this](auto) { return onCancelLogin(); });
    // This event, like DoSuccessEvent and DoExpiredEvent, leaves a trace and changes no state.
    on<DoFailureEvent>([this](auto) { return traceOnly(QStringLiteral("ON.FAILURE: ")); });
    on<DoSuccessEvent>([this](auto) { return traceOnly(QStringLiteral("ON.LOGGED: ")); });
    on<DashChangeEvent>([this](auto event) { return onDashChange(event->key); });
    on<OnLogoutEvent>([this](auto) { return onLogout(); });
    on<OnCloseAskedEvent>([this](auto) { return onCloseAsked(); });
    on<OnLeaveAnswerEvent>([this](auto event) { return onLeaveAnswer(event->answer); });
    on<OnSessionTimeoutEvent>([this](auto) { return onSessionTimeout(); });
    on<OnLeaveNoticeClosingEvent>([this](auto) { return onLeaveNoticeClosing(); });
    on<DoExpiredEvent>([this](auto) { return traceOnly(QStringLiteral("ON.EXPIRED: ")); });
    on<OnDownloadLog>([this](auto) { return onDownloadLog(); });
    on<OnToPageSupport>([this](auto) { return onToPageSupport(); });
    on<OnToRecoveryPassPage>([this](auto) { return onToRecoveryPassPage(); });
    on<OnOpenBrowserPage>([this](auto event) { return onOpenBrowser(event->url); });
    on<OnChangeLanguages>([this](auto event) { return onChangeLanguages(event->language); });
    on<OnSettingsDialogEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.SETTING.DIALOG: "), std::make_shared<AuthStateShowSettings>(),
                        true);
    });
    on<OnSettingsDialogClosingEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.SETTING.DIALOG.CLOSE: "),
                        std::make_shared<AuthStateSettingsHiddenState>(), false);
    });
    // The settings page has already applied the level; the dialog stays open.
    on<OnChangeLogLevel>([this](auto) {
        return onSettingStored(QStringLiteral("ON.CHANGE.LOGLEVEL: "), SignerSettings::instance().logLevel,
                               std::make_shared<AuthStateShowSettings>());
    });
    on<OnInfoMobileModalEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.INFO.MOBILE.DIALOG: "), std::make_shared<AuthStateInfoModal>(),
                        true);
    });
    on<OnInfoMobileModalClosingEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.INFO.MOBILE.CLOSE: "),
                        std::make_shared<AuthStateInfoModalHiddenState>(), false);
    });

    MyFormValidator& validator = basicValidator();
    if (!validator.getController(kUserid))
        validator.addField(kUserid, std::make_shared<MyTextController>(Signer::instance().userid), true,
                           {std::make_shared<MyLengthValidator>(3, 60)}, QStringLiteral("Userid"));
    // Unlike the user id, the password starts empty. The lower bounds, 3 for the user id and 6
    // here, are repeated as numbers in onAuthentication, so a change must be made in both places.
    if (!validator.getController(kPassword))
        validator.addField(kPassword, std::make_shared<MyTextController>(), true,
                           {std::make_shared<MyLengthValidator>(6, 60)}, QStringLiteral("Password"));
}

void AuthBloc::emitUpdated(std::shared_ptr<AuthState> state) {
    // The update sets the state's type, so it has to come before the emit: a listener that routes
    // on the type would otherwise see the state without it.
    state->update();
    emitState(std::move(state));
}

void AuthBloc::emitAuthState(AuthStateType type) {
    // There is no default branch: a type without a case here emits nothing, so a new enumerator
    // needs its own line.
    switch (type) {
        case AuthStateType::initial:
            return emitUpdated(std::make_shared<AuthStateInitial>());
        case AuthStateType::edit:
            return emitUpdated(std::make_shared<AuthStateEdit>());
        case AuthStateType::inProgress:
            return emitUpdated(std::make_shared<AuthStateInProgress>());
        case AuthStateType::failure:
            return emitUpdated(std::make_shared<AuthStateFailure>());
        case AuthStateType::success:
            return emitUpdated(std::make_shared<AuthStateSuccess>());
        case AuthStateType::entraID:
            return emitUpdated(std::make_shared<AuthStateShowEntraID>());
    }
}

QCoro::Task<> AuthBloc::onInitialized() {
    TraceEvent trace(QStringLiteral("ON.INITIALIZED: "));
    // The initial state stays for half a second before the login form replaces it.
    auto pause = Clock::instance().sleep(kPause);
    co_await std::move(pause);
    trace.append(authStateTypeName(AuthStateType::edit));
    emitUpdated(std::make_shared<AuthStateEdit>());
    trace.traceCall(logger());
}

// Copies the form into the signer, checks the lengths, then asks the service. A user id "ab" has 2
// characters, under the 3 required, so it ends with code 010 before the in-progress state is
// emitted or a call is made. After that check, refusals and exceptions alike become a failure
// state, emitted at the end.
QCoro::Task<> AuthBloc::onAuthentication() {
    TraceEvent trace(QStringLiteral("ON.AUTHENTICATION: "));
    Signer& signer = Signer::instance();
    signer.userid = fieldText(kUserid);
    signer.password = fieldText(kPassword);
    // The stars are fixed text, so the trace shows neither the password nor how long it is.
    trace.append(QLatin1Char('|') + signer.userid + QStringLiteral("|*******"));

    // The controller's own length check decides; only that it failed is traced, never a length.
    if (signer.userid.size() < 3 || signer.password.size() < 6) {
        signer.session.callback(QStringLiteral("010"));
        trace.append(QStringLiteral("|EXC.AUE: 010|credentials check failed"));
        emitUpdated(std::make_shared<AuthStateFailure>());
        trace.traceCall(logger());
        co_return;
    }

    std::shared_ptr<AuthState> result;
    // Declared outside the try so that the handler for other exceptions can still read it: an
    // exception while the answer is being bound comes after the service has replied.
    std::optional<TarvosGetSignerResponse> answer;
    // A cancel ends the login where it waits (TaskCancelled): nothing after that wait runs.
    const TaskToken token = _logins.token();
    try {
        emitUpdated(std::make_shared<AuthStateInProgress>());
        trace.append(QLatin1Char('|') + authStateTypeName(AuthStateType::inProgress));
        auto pause = Clock::instance().sleep(kPause, token);
        co_await std::move(pause);
        TarvosRepository repository;
        auto login = repository.loginAvailable(&signer, token);
        answer = co_await std::move(login);
        result = loginAnswered(*answer, trace);
        // Has to follow loginAnswered, which reads the answer. The move leaves only a husk behind,
        // and the reset then makes the optional say that no answer is held.
        letGo(std::move(*answer));
        answer.reset();
    } catch (const TarvosException& e) {
        trace.append(QStringLiteral("|EXC.ZQT: ") + e.code() + QLatin1Char('|') + e.message());
        signer.session.callback(e.code());
        result = std::make_shared<AuthStateFailure>();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
        // With an answer in hand, its own error code goes to the session, since the exception
        // carries none that could be used. Without one the session gets no code at all.
        if (answer) {
            trace.append(QStringLiteral("|RES.KO: ") + answer->errorCode.value_or(QString()) +
                         QLatin1Char('|') + answer->errorMessage.value_or(QString()));
            signer.session.callback(answer->errorCode);
        } else {
            signer.session.callback(std::nullopt);
        }
        result = std::make_shared<AuthStateFailure>();
    }
    trace.traceCall(logger());
    // A state's type is set by its update: the success is known as such only after it.
    result->update();
    if (result->type == AuthStateType::success) {
        // Only a success waits for another turn, because only a success opens the workspace. A
        // failure is emitted at once.
        auto turn = nextTurnAfterLogin();
        co_await std::move(turn);
    }
    // Cancelled in that last turn: the form the cancel brought back stays.
    if (token.cancelled()) co_return;
    // Emitted directly and not through emitUpdated, because the state was already updated above to
    // learn its type.
    emitState(std::move(result));
}

// Ends a login of either kind, as both take their token from _logins. It acts only while the
// in-progress state is shown: a cancel that comes after the success or the failure is traced and
// changes nothing.
QCoro::Task<> AuthBloc::onCancelLogin() {
    TraceEvent trace(QStringLiteral("ON.LOGIN.CANCEL: "));
    if (state()->type != AuthStateType::inProgress) {
        trace.append(QStringLiteral("|NO.LOGIN"));
    } else {
        // The waiting login is ended before the form's state is emitted, and the login checks its
        // token again before its own emit, so a late result cannot replace the form.
        _logins.cancel();
        trace.append(authStateTypeName(AuthStateType::edit));
        emitUpdated(std::make_shared<AuthStateEdit>());
    }
    trace.traceCall(logger());
    co_return;
}

// Launched by loginAnswered and not awaited by the login. A QCoro task runs as soon as it is
// called, so its timer is set before the login handler sets its own, and the storing gets the
// earlier turn.
QCoro::Task<> AuthBloc::storeLoginAndScan() {
    // In a turn of its own, before the one that opens the workspace (the store's file is written by its own
    // writer; the scan starts its calls here).
    auto turn = nextTurnAfterLogin();
    co_await std::move(turn);
    const auto& endpoint = TarvosConfig::instance().tarvosClient;
    // With no client configured, the login is still stored, with an empty code.
    shared::StoreService::instance().storeSignerLogin(endpoint ? endpoint->code() : QString());
    launch(TarvosRepository().scan(&Signer::instance()), logger(), QStringLiteral("SCAN"));
}

QCoro::Task<> AuthBloc::nextTurnAfterLogin() {
    // The workspace the success opens is built in a later turn of the event loop, not in the one that
    // bound the login (the signer, its presets) nor in the one that stored it: the window answers in
    // between, and no turn is long. A timer's turn, not a call posted with no delay: posted calls run back
    // to back, one after the other, before the loop looks at its window or its timers again.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await std::move(turn);
}

void AuthBloc::letGo(TarvosGetSignerResponse&& answer) {
    // Megabytes of settings text: freed on the pool, not in the turn that opens the workspace.
    releaseOffThread(std::make_shared<TarvosGetSignerResponse>(std::move(answer)));
}

// A refusal hands its error code to the session and leaves the signer's bound data and the menus
// alone. The returned state has not been updated yet: each caller does that before it reads the
// type.
std::shared_ptr<AuthState> AuthBloc::loginAnswered(const TarvosGetSignerResponse& answer, TraceEvent& trace) {
    Signer& signer = Signer::instance();
    if (!answer.isSuccess()) {
        trace.append(QStringLiteral("|RES.KO: ") + answer.errorCode.value_or(QString()) + QLatin1Char('|') +
                     answer.errorMessage.value_or(QString()));
        signer.session.callback(answer.errorCode);
        return std::make_shared<AuthStateFailure>();
    }
    // The order matters: the reset comes before the bind, or it would undo what was just bound,
    // and the menus are rebuilt only once the settings are in place.
    signer.reset();
    BindModels::bindGetSigner(signer, answer);
    BindModels::bindSignerSettings();
    resetMenus();
    launch(storeLoginAndScan(), logger(), QStringLiteral("LOGIN.STORE"));
    trace.append(QStringLiteral("|RES.OK"));
    return std::make_shared<AuthStateSuccess>();
}

QCoro::Task<> AuthBloc::onShowEntraID() {
    TraceEvent trace(QStringLiteral("ON.ENTRAID.SHOW: "));
    try {
        // Kept before the state is emitted, so it is there when the redirect comes back and
        // onTokenEntraID compares it. If making it throws, no state is emitted and the page stays
        // as it was.
        Signer::instance().oauth.sentState = newSignInState();
        trace.append(QLatin1Char('|') + authStateTypeName(AuthStateType::entraID));
        emitUpdated(std::make_shared<AuthStateShowEntraID>());
    } catch (const TarvosException& e) {
        trace.append(QStringLiteral("|EXC.ZQT: ") + e.code() + QLatin1Char('|') + e.message());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
    co_return;
}

// Second half of the organisation sign-in: checks that the redirect belongs to a request made
// here, then trades its code for a signer and goes on as the password login does, with the same
// cancel.
QCoro::Task<> AuthBloc::onTokenEntraID() {
    TraceEvent trace(QStringLiteral("ON.ENTRAID.TOKEN: "));
    Signer& signer = Signer::instance();
    SignerOauth& oauth = signer.oauth;
    trace.append(oauth.tenant + QStringLiteral(" | ") + oauth.state + QStringLiteral(" | ") +
                 oauth.sessionState + QStringLiteral(" | ********"));

    // Each redirect answers one request: the state sent with it, used once.
    const QString sent = oauth.sentState;
    // Cleared before the comparison and whatever its result, so a state counts once. If "ab12" was
    // sent and "ab12" comes back, the login goes on; the same redirect a second time finds nothing
    // sent and fails.
    oauth.sentState.clear();
    // The test for emptiness is needed on its own: with no request outstanding, a redirect without
    // a state would otherwise equal the empty text and pass.
    if (sent.isEmpty() || oauth.state != sent) {
        trace.append(QStringLiteral("|STATE.MISMATCH"));
        signer.session.callback(std::nullopt);
        emitUpdated(std::make_shared<AuthStateFailure>());
        trace.append(QLatin1Char('|') + authStateTypeName(AuthStateType::failure));
        trace.traceCall(logger());
        co_return;
    }

    std::shared_ptr<AuthState> result;
    const TaskToken token = _logins.token();
    try {
        emitUpdated(std::make_shared<AuthStateInProgress>());
        trace.append(QLatin1Char('|') + authStateTypeName(AuthStateType::inProgress));
        auto pause = Clock::instance().sleep(kPause, token);
        co_await std::move(pause);
        const QString host = ClientEnvironment::envHost(oauth.tenant).trimmed();
        // A tenant without a host of its own leaves calvixHost at its former value.
        if (!host.isEmpty()) calvixHost = host;
        // A second pause on top of the first, so the call starts about one second after the
        // in-progress state. Either pause can be ended by a cancel.
        auto call = Clock::instance().sleep(kPause, token);
        co_await std::move(call);
        TarvosRepository repository;
        auto login = repository.tokenAvailable(oauth.realm, oauth.clientId, oauth.code, token);
        TarvosGetSignerResponse answer = co_await std::move(login);
        result = loginAnswered(answer, trace);
        letGo(std::move(answer));
    } catch (const TarvosException& e) {
        trace.append(QStringLiteral("|EXC.ZQT: ") + e.code() + QLatin1Char('|') + e.message());
        signer.session.callback(e.code());
        result = std::make_shared<AuthStateFailure>();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
        // The answer lives inside the try here, so no error code of the service is at hand and the
        // session gets none.
        signer.session.callback(std::nullopt);
        result = std::make_shared<AuthStateFailure>();
    }
    trace.traceCall(logger());
    result->update();
    trace.append(QLatin1Char('|') + authStateTypeName(result->type));
    if (result->type == AuthStateType::success) {
        auto turn = nextTurnAfterLogin();
        co_await std::move(turn);
    }
    // A cancel during the extra turn has already brought the form back, so the result is dropped.
    if (token.cancelled()) co_return;
    emitState(std::move(result));
}

QCoro::Task<> AuthBloc::traceOnly(QString tag) {
    TraceEvent(tag).traceCall(logger());
    // The co_return is what makes this function a coroutine; without it, it would reach its end
    // with no task to return. The other handlers that never wait need theirs for the same reason.
    co_return;
}

QCoro::Task<> AuthBloc::onDashChange(QString key) {
    TraceEvent trace(QStringLiteral("ON.DASH.CHANGE: "));
    try {
        // Set before the menus are rebuilt. The success state that follows sends the root through
        // the same route as a login, though nobody signs in again. If a step throws, no state is
        // emitted.
        Signer::instance().settings().dashKey = key;
        resetMenus();
        trace.append(authStateTypeName(AuthStateType::success));
        emitUpdated(std::make_shared<AuthStateSuccess>());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> AuthBloc::onLogout() {
    auto asking = askBeforeLeaving(Leaving::logout, QStringLiteral("ON.LOGOUT: "));
    co_await std::move(asking);
}

QCoro::Task<> AuthBloc::onCloseAsked() {
    auto asking = askBeforeLeaving(Leaving::close, QStringLiteral("ON.CLOSE.ASKED: "));
    co_await std::move(asking);
}

QCoro::Task<> AuthBloc::askBeforeLeaving(Leaving leaving, QString tag) {
    TraceEvent trace(tag);
    // Keeps the controller alive through the waits below, even when its root lets go of it
    // meanwhile.
    const auto self = shared_from_this();
    try {
        // A signing run stops before its next document, and what it signed is asked about once it has
        // ended: leaving never spends another signature, nor drops one already made.
        stopTheRun(trace);
        // Taken before the wait, for comparison after it. If it is 2 here and a logout after
        // inactivity makes it 3 during the wait, the difference shows that this request has been
        // overtaken. _timingOut covers such a logout while it is still under way.
        const int logouts = _logouts;
        auto ended = runAndSaveEnded(trace);
        // False means that the controller closed during the wait, so neither a question nor a
        // logout follows.
        if (!co_await std::move(ended)) co_return;
        if (_timingOut || logouts != _logouts) {
            // The logout after inactivity, under way or done meanwhile, takes care of what waited: its
            // notice stays (and the window, for a close).
            trace.append(QStringLiteral("|TIMED.OUT"));
        } else if (shared::StoreService::instance().pendingSave) {
            // Signed documents wait to be saved: the person says what becomes of them first.
            _leaving = leaving;
            trace.append(QStringLiteral("|ASK ") + waitingToSave().join(QLatin1Char(',')));
            if (leaving == Leaving::logout)
                emitUpdated(std::make_shared<AuthStateAskLogout>());
            else
                emitUpdated(std::make_shared<AuthStateAskClose>());
        } else {
            // Nothing waits (saved meanwhile, or the run signed nothing): the logout or the close goes on.
            if (leaving == Leaving::close) trace.append(QStringLiteral("|NOTHING.WAITS"));
            // Nobody was asked, but leave takes its direction from _leaving, so it has to be set
            // even here.
            _leaving = leaving;
            leave(trace);
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
}

// Only requests the stop and returns. The run may still be busy with its present document, so the
// caller goes on to runAndSaveEnded.
void AuthBloc::stopTheRun(TraceEvent& trace) {
    MultidocService& service = MultidocService::instance();
    if (!service.isProcessing()) return;
    trace.append(QStringLiteral("|STOPS.RUN"));
    service.stopRun();
}

// Looks every 200 ms, and returns at once when nothing is under way. A run that ends after 450 ms
// is noticed at the third look, at about 600 ms. The trace is held by reference, so the caller
// must keep it alive until the task has ended.
QCoro::Task<bool> AuthBloc::runAndSaveEnded(TraceEvent& trace) {
    MultidocService& service = MultidocService::instance();
    shared::StoreService& store = shared::StoreService::instance();
    if (service.isProcessing() || store.saving()) trace.append(QStringLiteral("|WAITS"));
    // Both are tested together on each round, so a save that begins as the run ends is waited for
    // as well.
    while (service.isProcessing() || store.saving()) {
        auto pause = Clock::instance().sleep(kPollWhileBusy);
        co_await std::move(pause);
        if (isClosed()) co_return false;
    }
    co_return true;
}

void AuthBloc::logOut(TraceEvent& trace, std::shared_ptr<AuthState> state) {
    // The text typed in the form goes as well as the signer's copy, since the form's fields
    // outlive the controller. The user id stays for the next login.
    if (const auto password = basicValidator().getController(kPassword)) password->clear();
    Signer& signer = Signer::instance();
    signer.password.clear();
    signer.otp.clear();
    _leaving.reset();
    // Raised before the state is emitted, so a logout or close still waiting in askBeforeLeaving
    // finds the count changed and gives up.
    ++_logouts;
    WorkspaceSeams::stopOpenWith();
    MultidocService::instance().reset();
    shared::StoreService& store = shared::StoreService::instance();
    // The signed copies of this session's documents go with it.
    store.discardTemporaries();
    store.storeSignerLogout();
    // holdsClose reads this flag: left set, it would hold the next close of the window for
    // documents that are gone.
    store.pendingSave = false;
    // Updated here and not by emitUpdated, because the trace needs the type before the state is
    // moved away.
    state->update();
    trace.append(authStateTypeName(state->type));
    emitState(std::move(state));
}

// Documents without a name are left out, so an empty list does not prove that nothing waits.
// Decisions are taken on pendingSave, and this list serves to name the documents.
QStringList AuthBloc::waitingToSave() {
    QStringList names;
    for (const auto& document : DocumentsStack::instance().getDocuments())
        if (!document->deleted && document->toSave && !document->name.isEmpty()) names << document->name;
    return names;
}

bool AuthBloc::holdsClose() {
    return shared::StoreService::instance().pendingSave || MultidocService::instance().isProcessing();
}

QCoro::Task<> AuthBloc::onLeaveAnswer(LeaveAnswer answer) {
    // Indexed by the answer's numeric value, so the order must be that of LeaveAnswer.
    static const char* answers[] = {"save", "withoutSaving", "stay"};
    TraceEvent trace(QStringLiteral("ON.LEAVE.ANSWER: ") +
                     QString::fromLatin1(answers[static_cast<int>(answer)]));
    const auto self = shared_from_this();
    try {
        // An answer counts only while a question is open. One that comes twice, or after a logout
        // has reset _leaving, is traced and does nothing else.
        if (!_leaving) {
            trace.append(QStringLiteral("|NO.QUESTION"));
        } else if (answer == LeaveAnswer::stay) {
            _leaving.reset();
            emitUpdated(std::make_shared<AuthStateLeaveHidden>());
        } else if (answer == LeaveAnswer::withoutSaving) {
            // The person chose to drop them: their signatures go with the documents.
            trace.append(QStringLiteral("|DISCARDED ") + waitingToSave().join(QLatin1Char(',')));
            leave(trace);
        } else {
            // The workspace's own save: its dialog over the window, the question out of its way.
            emitUpdated(std::make_shared<AuthStateLeaveHidden>());
            shared::StoreService& store = shared::StoreService::instance();
            auto call = store.localStoreDocuments(DocumentsStack::instance().getDocuments(), QString(),
                                                  &MultidocService::instance().signProgressStatus);
            // _leaving stays set during the save, so that afterwards it still tells whether to log
            // out or close, and whether the question was settled in the meantime.
            co_await std::move(call);
            if (!_leaving) {
                // Answered otherwise meanwhile (the session ended while the dialog was open).
                trace.append(QStringLiteral("|ANSWERED"));
            } else if (!store.pendingSave) {
                // The cleared pendingSave is the sign that the save succeeded; the call's own
                // result is not used.
                trace.append(QStringLiteral("|SAVED"));
                leave(trace);
            } else {
                // Cancelled or failed: back to the workspace, which tells a failure and still offers the
                // save.
                trace.append(QStringLiteral("|NOT.SAVED"));
                _leaving.reset();
                WorkspaceSeams::sendToWorkspace(std::make_shared<OnRefreshEvent>());
            }
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
}

// _leaving must hold a value, since reading an empty optional is undefined: one caller sets it
// just before and the other has checked it. The exchange empties it, so a question is carried out
// once. A close emits its state without going through logOut.
void AuthBloc::leave(TraceEvent& trace) {
    const Leaving leaving = *std::exchange(_leaving, std::nullopt);
    if (leaving == Leaving::logout) return logOut(trace, std::make_shared<AuthStateEdit>());
    trace.append(QStringLiteral("|CLOSE"));
    emitUpdated(std::make_shared<AuthStateClosing>());
}

QCoro::Task<> AuthBloc::onSessionTimeout() {
    TraceEvent trace(QStringLiteral("ON.SESSION.TIMEOUT: "));
    const auto self = shared_from_this();
    // The exchange returns the former value: the first timeout gets false and goes on, and a
    // second one during the wait gets true and stops here.
    if (std::exchange(_timingOut, true)) {
        trace.append(QStringLiteral("|UNDER.WAY"));
        trace.traceCall(logger());
        co_return;
    }
    try {
        shared::StoreService& store = shared::StoreService::instance();
        // A signing run or a save under way ends first (its dialog or progress covers the workspace):
        // what it signs or saves is not cut off halfway.
        auto ended = runAndSaveEnded(trace);
        if (!co_await std::move(ended)) co_return;
        // Nobody is there to ask: what waits to be saved goes where it may go without asking.
        const bool noticeShown = state()->leaveStatus == LeaveStatus::timedOut;
        if (store.pendingSave) {
            // This has to come before logOut, which resets the documents and discards their signed
            // copies. With three documents written and one not, the trace reads "AWAY 3/1".
            _savedAway = store.saveWaitingAway(DocumentsStack::instance().documentPointers());
            trace.append(QStringLiteral("|AWAY ") + QString::number(_savedAway.written.size()) +
                         QLatin1Char('/') + QString::number(_savedAway.notWritten.size()));
        } else if (!noticeShown) {
            // No notice is on display, so what an earlier logout left here is out of date. Kept,
            // it would make the test below show that notice again.
            _savedAway = {};
        }
        // The notice of an earlier logout stays until the person has read it.
        if (_savedAway.any())
            logOut(trace, std::make_shared<AuthStateTimedOut>());
        else
            logOut(trace, std::make_shared<AuthStateEdit>());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    // Lowered only after logOut has raised _logouts, so a request waiting in askBeforeLeaving sees
    // one sign or the other at any moment. After an exception it is lowered too, or later timeouts
    // would be ignored.
    _timingOut = false;
    trace.traceCall(logger());
}

QCoro::Task<> AuthBloc::onLeaveNoticeClosing() {
    TraceEvent trace(QStringLiteral("ON.LEAVE.NOTICE.CLOSE: "));
    _savedAway = {};
    emitUpdated(std::make_shared<AuthStateLeaveHidden>());
    trace.traceCall(logger());
    co_return;
}

// The choice is applied and its storing begun before the texts change, so a failed change of
// locale leaves the new choice in the settings. LanguageState is emitted only after the change has
// ended, and not at all if it throws.
QCoro::Task<> AuthBloc::onChangeLanguages(LanguageTypes language) {
    TraceEvent trace(QStringLiteral("ON.CHANGE.LANG: "));
    try {
        SignerSettings::instance().selectedLanguage = language;
        shared::StoreService::instance().storeSignerSetting();
        trace.append(languageCode(language));
        auto change = LocaleService::instance().change(language);
        co_await std::move(change);
        emitUpdated(std::make_shared<LanguageState>());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
}

QCoro::Task<> AuthBloc::onSettingStored(QString tag, QString detail, std::shared_ptr<AuthState> state) {
    TraceEvent trace(tag);
    try {
        shared::StoreService::instance().storeSignerSetting();
        trace.append(detail);
        emitUpdated(std::move(state));
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
    co_return;
}

// The flag affects only the trace; whether the dialog opens or closes is carried by the state
// itself.
QCoro::Task<> AuthBloc::onDialog(QString tag, std::shared_ptr<AuthState> state, bool opening) {
    TraceEvent trace(tag);
    emitUpdated(std::move(state));
    if (opening) trace.append(QStringLiteral("|OPEN"));
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> AuthBloc::onDownloadLog() {
    TraceEvent trace(QStringLiteral("ON.DOWNLOAD.LOG: "));
    try {
        auto download = shared::StoreService::instance().zipCipherAndDownloadLog();
        const shared::StoreService::LogExport result = co_await std::move(download);
        // Indexed by the outcome's numeric value, so the order must be that of its enum. The
        // outcome goes to the log alone: no state is emitted, whether the export succeeds or not.
        static const char* outcomes[] = {"exported", "cancelled", "failed"};
        VLOG_FINE(logger(), QStringLiteral("FILE COMPRESSED ") +
                                QString::fromLatin1(outcomes[static_cast<int>(result.outcome)]));
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
}

// This and the two handlers after it emit no state, so the page on display stays as it is.
QCoro::Task<> AuthBloc::onToPageSupport() {
    TarvosRepository().openSupportPage();
    co_return;
}

QCoro::Task<> AuthBloc::onToRecoveryPassPage() {
    TarvosRepository().openRecoveryPage();
    co_return;
}

QCoro::Task<> AuthBloc::onOpenBrowser(QString url) {
    TarvosRepository().openBrowser(url);
    co_return;
}

}  // namespace velmora::standalone
