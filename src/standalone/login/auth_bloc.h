// The login controller of the standalone interface: the first display of the login page, the login with
// user id and password (which the person may cancel while it waits), the organisation (Entra ID) sign-in,
// the dashboard layout switch, the logout, the
// language and tutorial switches, the settings and information dialogs, the log download and the help
// pages. One controller per standalone root; the root routes on the type of its states.
//
// Signed documents that wait to be saved are never dropped without a word: a logout from a menu, or a
// close of the window, first asks the person (save them, go without them, or stay); either, during a
// signing run, stops the run before its next document and asks once it has ended; the logout
// after inactivity, which has nobody to ask, waits for a run or a save under way, then saves what waits
// where it may go without asking and says where.
#pragma once

#include <memory>
#include <optional>

#include "core/bloc/bloc.h"
#include "core/validation/my_form_validator.h"
#include "model/store/shared/store_service.h"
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

    // The names of the signed documents that wait to be saved.
    static QStringList waitingToSave();
    // A close of the window is held and asked about (OnCloseAskedEvent): signed documents wait to be
    // saved, or a signing run is under way.
    static bool holdsClose();
    // What the last logout after inactivity saved without asking, and what it could not save.
    const shared::StoreService::SavedAway& savedAway() const { return _savedAway; }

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
    // The root held a close of the window: signed documents wait to be saved, or a run is under way.
    QCoro::Task<> onCloseAsked();
    QCoro::Task<> onLeaveAnswer(LeaveAnswer answer);
    // The session ended by inactivity or by a long absence of the window's focus.
    QCoro::Task<> onSessionTimeout();
    QCoro::Task<> onLeaveNoticeClosing();
    // How the person leaves: by a logout, or by closing the window.
    enum class Leaving { logout, close };
    // The logout from a menu, or the close the root held: a run under way stops and is waited for, then
    // the person is asked when signed documents wait to be saved, else the logout or the close goes on.
    QCoro::Task<> askBeforeLeaving(Leaving leaving, QString tag);
    // A signing run under way stops before its next document (a logout or a close is asked).
    void stopTheRun(TraceEvent& trace);
    // Waits until no signing run and no save of the documents is under way; false when the controller
    // closed meanwhile.
    QCoro::Task<bool> runAndSaveEnded(TraceEvent& trace);
    // The logout's steps: secrets cleared, documents and their signed copies dropped, then `state`.
    void logOut(TraceEvent& trace, std::shared_ptr<AuthState> state);
    // After the question was answered (by a save, or by going without one): logs out or closes.
    void leave(TraceEvent& trace);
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
    // What the question shown waits to do: log out or close the window (none while no question is shown).
    std::optional<Leaving> _leaving;
    // A logout after inactivity is under way (it may wait for a signing run or a save to end).
    bool _timingOut = false;
    // The logouts done, so that a logout that waited for a run knows whether another one came first.
    int _logouts = 0;
    shared::StoreService::SavedAway _savedAway;
};

}  // namespace velmora::standalone
