// The states of the standalone login controller. Every emitted state is a new object with all markers at
// their defaults and only its own marker set, so a state that opens one dialog closes every other one.
// The root routes on `type`; dialog and language states keep the type initial and so leave the page.
#pragma once

#include <QString>

namespace velmora::standalone {

enum class AuthStateType { initial, edit, inProgress, failure, success, entraID };
enum class SettingsModalStatus { hidden, show };
enum class InfoModalStatus { hidden, show };
// The dialog over the window when the person leaves while signed documents wait to be saved: the question
// of a logout or of a close, or, after an inactivity logout that saved them without asking, the notice of
// where they went; `closing` asks the root to close the window, the question answered.
enum class LeaveStatus { none, askLogout, askClose, timedOut, closing };

// "AuthStateType.<value>"
QString authStateTypeName(AuthStateType type);

class AuthState {
public:
    AuthState();
    virtual ~AuthState() = default;

    // Sets the state's own marker and stamps the time again.
    virtual void update() {}
    // The class name, for the logs.
    virtual QString name() const = 0;
    // True once for a failure state: the screens show a refusal once, however often they are built from
    // the same state.
    bool takeFailureDisplay() const {
        if (type != AuthStateType::failure || _failureShown) return false;
        _failureShown = true;
        return true;
    }

    qint64 time;
    AuthStateType type = AuthStateType::initial;
    SettingsModalStatus settingsModalStatus = SettingsModalStatus::hidden;
    InfoModalStatus infoModalStatus = InfoModalStatus::hidden;
    LeaveStatus leaveStatus = LeaveStatus::none;

protected:
    void stamp();

private:
    mutable bool _failureShown = false;
};

#define VELMORA_AUTH_STATE(Name, ...)                                   \
    class Name final : public AuthState {                               \
    public:                                                             \
        void update() override { __VA_ARGS__ stamp(); }                 \
        QString name() const override { return QStringLiteral(#Name); } \
    };

// The controller's first state; no update.
class AuthStateInitial final : public AuthState {
public:
    QString name() const override { return QStringLiteral("AuthStateInitial"); }
};
// After a language or tutorial change; no update.
class LanguageState final : public AuthState {
public:
    QString name() const override { return QStringLiteral("LanguageState"); }
};
VELMORA_AUTH_STATE(AuthStateEdit, type = AuthStateType::edit;)
VELMORA_AUTH_STATE(AuthStateShowEntraID, type = AuthStateType::entraID;)
VELMORA_AUTH_STATE(AuthStateInProgress, type = AuthStateType::inProgress;)
VELMORA_AUTH_STATE(AuthStateFailure, type = AuthStateType::failure;)
VELMORA_AUTH_STATE(AuthStateSuccess, type = AuthStateType::success;)
VELMORA_AUTH_STATE(AuthStateShowSettings, settingsModalStatus = SettingsModalStatus::show;)
VELMORA_AUTH_STATE(AuthStateSettingsHiddenState, settingsModalStatus = SettingsModalStatus::hidden;)
VELMORA_AUTH_STATE(AuthStateInfoModal, infoModalStatus = InfoModalStatus::show;)
VELMORA_AUTH_STATE(AuthStateInfoModalHiddenState, infoModalStatus = InfoModalStatus::hidden;)
VELMORA_AUTH_STATE(AuthStateAskLogout, leaveStatus = LeaveStatus::askLogout;)
VELMORA_AUTH_STATE(AuthStateAskClose, leaveStatus = LeaveStatus::askClose;)
VELMORA_AUTH_STATE(AuthStateLeaveHidden, leaveStatus = LeaveStatus::none;)
VELMORA_AUTH_STATE(AuthStateClosing, leaveStatus = LeaveStatus::closing;)
// The login page again, with the notice of what an inactivity logout saved.
VELMORA_AUTH_STATE(AuthStateTimedOut, type = AuthStateType::edit; leaveStatus = LeaveStatus::timedOut;)

#undef VELMORA_AUTH_STATE

}  // namespace velmora::standalone
