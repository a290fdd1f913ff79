// The login controller of the standalone interface: the first display of the login page, the login with
// user id and password (which the person may cancel while it waits), the organisation (Entra ID) sign-in,
// the dashboard layout switch, the logout, the
// language and tutorial switches, the settings and information dialogs, the log download and the help
// pages. One controller per standalone root; the root routes on the type of its states.
#pragma once

#include <memory>

#include "core/bloc/bloc.h"
#include "core/validation/my_form_validator.h"
#include "standalone/events/dash_events.h"
#include "standalone/login/auth_state.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::standalone {

class TarvosGetSignerResponse;

class AuthBloc : public Bloc<DashEvent, AuthState> {
public:
    AuthBloc();

    // The login form's process-wide fields "userid" (first filled with the stored user id) and
    // "password"; a later controller finds them, typed text included.
    static MyFormValidator& basicValidator();

protected:
    // Emits a state of the type's class, updated (tests drive the root's routing this way).
    void emitAuthState(AuthStateType type);
    // Updates the state and emits it.
    void emitUpdated(std::shared_ptr<AuthState> state);

private:
    QCoro::Task<> onInitialized();
    QCoro::Task<> onShowEntraID();
    QCoro::Task<> onTokenEntraID();
    QCoro::Task<> onAuthentication();
    // The person gave up waiting for a login: its calls end where they wait, and the form comes back.
    QCoro::Task<> onCancelLogin();
    QCoro::Task<> traceOnly(QString tag);
    QCoro::Task<> onDashChange(QString key);
    QCoro::Task<> onLogout();
    QCoro::Task<> onDownloadLog();
    QCoro::Task<> onToPageSupport();
    QCoro::Task<> onToRecoveryPassPage();
    QCoro::Task<> onOpenBrowser(QString url);
    QCoro::Task<> onChangeLanguages(LanguageTypes language);
    // A setting its sender has already applied: stored (not awaited), then the state.
    QCoro::Task<> onSettingStored(QString tag, QString detail, std::shared_ptr<AuthState> state);
    // A dialog opened or closed: the state with its marker.
    QCoro::Task<> onDialog(QString tag, std::shared_ptr<AuthState> state, bool opening);

    // Steps after a login answer, shared by both logins: bind and store a success, record a refusal.
    std::shared_ptr<AuthState> loginAnswered(const TarvosGetSignerResponse& answer, TraceEvent& trace);
    // A login's answer, once bound, let go of off the window's thread (it holds the settings text).
    static void letGo(TarvosGetSignerResponse&& answer);
    static QCoro::Task<> nextTurnAfterLogin();
    // After a login was bound, in a later turn of the event loop: the login's values stored and the scan of
    // the other services started.
    QCoro::Task<> storeLoginAndScan();

    // The logins under way, which a cancel ends.
    TaskScope _logins;
};

}  // namespace velmora::standalone
