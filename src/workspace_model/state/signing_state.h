// The states of the workspace controller. A state is a small immutable value: a stamp and one marker per
// area of the workspace page (document area, layout, preset editor, field options popup, signature
// details, user details, settings dialog). Every state is made with all markers at their defaults and its
// class sets only its own ones in `update`, so a new state also closes every overlay it does not name.
// Views take the newest state by the controller's state number (never by the stamp, which stays for traces).
//
// The family lives in its own namespace: the login controller has classes and an enumeration of the same
// names (`LanguageState`, `AuthStateShowSettings`, `AuthStateSettingsHiddenState`, `SettingsModalStatus`).
#pragma once

#include <QString>

#include "core/localization/language_types.h"

namespace velmora::standalone::omni {

// Document area and signing run.
enum class OmniStateType { editing, waiting, authentication, processing, signed_, failed, completed };
// Layout of the document area.
enum class OmniLayoutType { changed, changing };
// Preset editor.
enum class PreferencesState { hidden, loading, selecting, changing, selected, saving, failed };
// Field options popup: its options (loading) or the preset list (choosing).
enum class PreferenceFieldState { hidden, loading, choosing };
// Signature details.
enum class VerifingState { hidden, show };
// User details.
enum class UserDetailStatus { hidden, show };
// Workspace settings dialog.
enum class SettingsModalStatus { hidden, show };

// Trace forms: the enumeration's name, a point and the value's name ("OmniStateType.completed").
QString toString(OmniStateType value);
QString toString(OmniLayoutType value);
QString toString(PreferencesState value);
QString toString(PreferenceFieldState value);
QString toString(VerifingState value);
QString toString(UserDetailStatus value);
QString toString(SettingsModalStatus value);

class SigningState {
public:
    // The stamp and the language are read now; every marker at its default.
    SigningState();
    virtual ~SigningState() = default;

    // Sets the class's markers, stamps the state again and writes the FINEST line "STATE.CHANGED <class>".
    // The base (and `LanguageState`) sets nothing.
    virtual void update() {}
    // The class name.
    virtual QString name() const = 0;

    qint64 millis;
    OmniStateType stateType = OmniStateType::editing;
    OmniLayoutType layoutType = OmniLayoutType::changed;
    PreferencesState preferencesState = PreferencesState::hidden;
    VerifingState verifingState = VerifingState::hidden;
    PreferenceFieldState preferenceFieldState = PreferenceFieldState::hidden;
    UserDetailStatus userDetailStatus = UserDetailStatus::hidden;
    LanguageTypes selectedLanguage;
    SettingsModalStatus settingsModalStatus = SettingsModalStatus::hidden;

protected:
    void stamp();
};

// The initial state, and the state after a language or tutorial change; it has no update.
class LanguageState final : public SigningState {
public:
    QString name() const override { return QStringLiteral("LanguageState"); }
};

#define VELMORA_SIGNING_STATE(Name, ...)                                \
    class Name final : public SigningState {                            \
    public:                                                             \
        void update() override {                                        \
            __VA_ARGS__                                                 \
            stamp();                                                    \
        }                                                               \
        QString name() const override { return QStringLiteral(#Name); } \
    };

VELMORA_SIGNING_STATE(OmniChangeState, layoutType = OmniLayoutType::changing;)
VELMORA_SIGNING_STATE(DocUploaingState, )
VELMORA_SIGNING_STATE(DocUploadedState, stateType = OmniStateType::completed;)
VELMORA_SIGNING_STATE(DocResettingState, )
VELMORA_SIGNING_STATE(DocRemoveState, stateType = OmniStateType::completed;
                      layoutType = OmniLayoutType::changing;)
VELMORA_SIGNING_STATE(LoadingState, stateType = OmniStateType::waiting;)
VELMORA_SIGNING_STATE(LoadedState, stateType = OmniStateType::completed;)
VELMORA_SIGNING_STATE(FailedState, stateType = OmniStateType::failed;)
VELMORA_SIGNING_STATE(FieldsUpdableState, stateType = OmniStateType::completed;)
VELMORA_SIGNING_STATE(FieldSelectedState, stateType = OmniStateType::completed;)
VELMORA_SIGNING_STATE(FieldSignedSelectedState, stateType = OmniStateType::completed;
                      verifingState = VerifingState::show;)
VELMORA_SIGNING_STATE(FieldSettingState, preferenceFieldState = PreferenceFieldState::loading;)
VELMORA_SIGNING_STATE(PreferenceChoosingState, preferenceFieldState = PreferenceFieldState::choosing;)
VELMORA_SIGNING_STATE(PreferenceChoosedState, preferenceFieldState = PreferenceFieldState::loading;)
// The confirmation panel shows the check of the documents before a code is asked for.
VELMORA_SIGNING_STATE(CheckingState, stateType = OmniStateType::authentication;)
VELMORA_SIGNING_STATE(AuthenticationState, stateType = OmniStateType::authentication;)
VELMORA_SIGNING_STATE(ProcessingState, stateType = OmniStateType::processing;)
VELMORA_SIGNING_STATE(SignedState, stateType = OmniStateType::signed_;)
// Emitted as made (state type editing); its update is never called by the controller.
VELMORA_SIGNING_STATE(CompletedState, stateType = OmniStateType::completed;)
// Emitted as made: the confirmation panel closes.
VELMORA_SIGNING_STATE(SigningCloseState, stateType = OmniStateType::editing;)
VELMORA_SIGNING_STATE(PreferenceHiddenState, preferencesState = PreferencesState::hidden;)
VELMORA_SIGNING_STATE(PreferenceLoadingState, preferencesState = PreferencesState::loading;)
VELMORA_SIGNING_STATE(PreferenceSelectingState, preferencesState = PreferencesState::selecting;)
VELMORA_SIGNING_STATE(PreferenceChangingState, preferencesState = PreferencesState::changing;)
VELMORA_SIGNING_STATE(PreferenceSelectedState, preferencesState = PreferencesState::selected;)
VELMORA_SIGNING_STATE(PreferenceSavingState, preferencesState = PreferencesState::saving;)
VELMORA_SIGNING_STATE(PreferenceFailedState, preferencesState = PreferencesState::failed;)
VELMORA_SIGNING_STATE(UserDetailShowState, userDetailStatus = UserDetailStatus::show;)
VELMORA_SIGNING_STATE(UserDetailHiddenState, userDetailStatus = UserDetailStatus::hidden;)
VELMORA_SIGNING_STATE(AuthStateShowSettings, settingsModalStatus = SettingsModalStatus::show;)
VELMORA_SIGNING_STATE(AuthStateSettingsHiddenState, settingsModalStatus = SettingsModalStatus::hidden;)

#undef VELMORA_SIGNING_STATE

}  // namespace velmora::standalone::omni
