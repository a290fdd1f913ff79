// The standalone event family: every user action and progress report of the standalone interface
// reaches a controller as one event derived from `DashEvent`. The classes come from one table below:
// name, the controllers that register a handler for it, and the payload fields in constructor order.
// Events are immutable value holders; senders may reuse one instance or make a new one per send.
#pragma once

#include <QString>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/localization/language_types.h"
#include "model/presets/standalone/signature_layout.h"
#include "model/progress/standalone/selecting_status.h"
#include "model/progress/standalone/sign_progress_status.h"
#include "model/progress/standalone/uploading_status.h"
#include "signatures/analysis/standalone/my_sign_type.h"
#include "standalone/dashboard/dash_upload_card.h"
#include "standalone/events/drop_details.h"

namespace velmora::standalone {

struct DashEvent {
    virtual ~DashEvent() = default;
};

// The person's answer to the question a logout or a close of the window asks while signed documents wait
// to be saved: save them first, go without saving them (their signatures are discarded), or stay.
enum class LeaveAnswer { save, withoutSaving, stay };

// The controllers of the family, as flags of the table's second column.
enum DashController : unsigned { kAuthBloc = 1, kDashBloc = 2, kOmniBloc = 4 };

// The table: E0(name, handled by), E1(name, handled by, type, field), E2(... two fields).
#define VELMORA_DASH_EVENTS(E0, E1, E2)                                          \
    E0(OnInitializedEvent, kAuthBloc)                                            \
    E0(OnChangeTutorial, kAuthBloc | kOmniBloc)                                  \
    E0(OnShowEntraIDEvent, kAuthBloc)                                            \
    E0(OnTokenEntraIDEvent, kAuthBloc)                                           \
    E0(OnAuthenticationEvent, kAuthBloc)                                         \
    E0(OnCancelLoginEvent, kAuthBloc)                                            \
    E0(DoFailureEvent, kAuthBloc)                                                \
    E0(DoSuccessEvent, kAuthBloc)                                                \
    E1(DashChangeEvent, kAuthBloc | kDashBloc, QString, key)                     \
    E0(OnLogoutEvent, kAuthBloc)                                                 \
    E0(OnCloseAskedEvent, kAuthBloc)                                             \
    E1(OnLeaveAnswerEvent, kAuthBloc, LeaveAnswer, answer)                       \
    E0(OnSessionTimeoutEvent, kAuthBloc)                                         \
    E0(OnLeaveNoticeClosingEvent, kAuthBloc)                                     \
    E0(DoExpiredEvent, kAuthBloc)                                                \
    E0(OnDownloadLog, kAuthBloc)                                                 \
    E0(OnToPageSupport, kAuthBloc | kOmniBloc)                                   \
    E0(OnToRecoveryPassPage, kAuthBloc)                                          \
    E1(OnOpenBrowserPage, kAuthBloc, QString, url)                               \
    E1(OnChangeLanguages, kAuthBloc | kOmniBloc, LanguageTypes, language)        \
    E0(OnSettingsDialogEvent, kAuthBloc)                                         \
    E0(OnSettingsDialogClosingEvent, kAuthBloc)                                  \
    E0(OnChangeLogLevel, kAuthBloc)                                              \
    E0(OnInfoMobileModalEvent, kAuthBloc)                                        \
    E0(OnInfoMobileModalClosingEvent, kAuthBloc)                                 \
    E1(DashUploadEvent, kDashBloc, DashUploadCardType, type)                     \
    E2(DashDropEvent, kDashBloc, DashUploadCardType, type, DropDetails, details) \
    E0(DashUpdateEvent, kDashBloc)                                               \
    E0(DashRemoveEvent, kDashBloc)                                               \
    E0(OnRefreshEvent, kOmniBloc)                                                \
    E1(OmniChangeEvent, kOmniBloc, QString, key)                                 \
    E0(OnUploadEvent, kOmniBloc)                                                 \
    E0(OnUploadNativeEvent, kOmniBloc)                                           \
    E0(OnOpenRefusedEvent, kOmniBloc)                                            \
    E1(OnDragEvent, kOmniBloc, DropDetails, details)                             \
    E1(DoUploadingEvent, kOmniBloc, SelectingStatusType, status)                 \
    E1(OnInitEvent, kOmniBloc, UploadingStatusType, status)                      \
    E1(DoLoadingEvent, kOmniBloc, UploadingStatusType, status)                   \
    E0(OnDeleteDocumentsEvent, kOmniBloc)                                        \
    E1(OnDeleteDocumentEvent, kOmniBloc, QString, docKey)                        \
    E1(DoDeletingDocumentsEvent, kOmniBloc, SelectingStatusType, status)         \
    E2(OnDocSelectEvent, kOmniBloc, QString, docKey, int, page)                  \
    E1(OnGotoFolderEvent, kOmniBloc, QString, docKey)                            \
    E0(OnSaveDocumentsEvent, kOmniBloc)                                          \
    E0(OnUndoDocumentsEvent, kOmniBloc)                                          \
    E0(OnZoomInDocumentEvent, kOmniBloc)                                         \
    E0(OnZoomOutDocumentEvent, kOmniBloc)                                        \
    E1(OnFieldRemoveEvent, kOmniBloc, QString, fieldKey)                         \
    E2(OnFieldRemoveAllEvent, kOmniBloc, QString, docKey, QString, fieldType)    \
    E0(OnFieldTspChangeEvent, kOmniBloc)                                         \
    E0(OnFieldReasonChangeEvent, kOmniBloc)                                      \
    E1(OnFieldReasonTextChangeEvent, kOmniBloc, QString, reasonText)             \
    E0(OnFieldScaleChangeEvent, kOmniBloc)                                       \
    E0(OnValidateAllEvent, kOmniBloc)                                            \
    E2(OnFieldAddEvent, kOmniBloc, QString, docKey, MySignType, type)            \
    E1(OnFieldSelectEvent, kOmniBloc, QString, fieldKey)                         \
    E2(OnSignedSelectEvent, kOmniBloc, QString, fieldKey, bool, fromPage)        \
    E1(OnSignedDetailEvent, kOmniBloc, QString, fieldKey)                        \
    E2(OnP7mExtractEvent, kOmniBloc, QString, fieldKey, int, level)              \
    E0(OnUserDetailsEvent, kOmniBloc)                                            \
    E0(OnUserDetailsClosingEvent, kOmniBloc)                                     \
    E0(AuthenticationEvent, kOmniBloc)                                           \
    E2(OnOtpTypedEvent, kOmniBloc, QString, otp, quint64, otpRequest)            \
    E1(ProcessEvent, kOmniBloc, SignProgressStatusType, status)                  \
    E1(ProcessingEvent, kOmniBloc, SignProgressStatusType, status)               \
    E0(CompletedEvent, kOmniBloc)                                                \
    E0(SigningClosingEvent, kOmniBloc)                                           \
    E0(CallOtpEvent, kOmniBloc)                                                  \
    E0(FieldUnLockEvent, kOmniBloc)                                              \
    E0(OnPreferencesClosingEvent, kOmniBloc)                                     \
    E0(OnFieldShowPreferenceEvent, kOmniBloc)                                    \
    E0(OnFieldHidePreferenceEvent, kOmniBloc)                                    \
    E0(OnPreferencesChoosingEvent, kOmniBloc)                                    \
    E0(OnPreferencesChoosedEvent, kOmniBloc)                                     \
    E0(OnPreferencesLoadingEvent, kOmniBloc)                                     \
    E0(DoPreferencesLoadedEvent, kOmniBloc)                                      \
    E1(OnPreferencesSelectingEvent, kOmniBloc, QString, key)                     \
    E0(OnPreferencesRestoreEvent, kOmniBloc)                                     \
    E0(DoPreferencesSelectedEvent, kOmniBloc)                                    \
    E1(OnPreferencesLayoutEvent, kOmniBloc, SignatureLayout, layout)             \
    E0(OnPreferencesChangingImageEvent, kOmniBloc)                               \
    E0(OnPreferencesUploadImageEvent, kOmniBloc)                                 \
    E0(OnPreferencesResetImageEvent, kOmniBloc)                                  \
    E0(OnPreferencesChangingTextEvent, kOmniBloc)                                \
    E0(OnPreferencesChangingOthersEvent, kOmniBloc)                              \
    E0(OnPreferencesCancelEvent, kOmniBloc)                                      \
    E0(OnPreferencesSavingEvent, kOmniBloc)                                      \
    E0(DoPreferencesSavedEvent, kOmniBloc)                                       \
    E0(OnVerifingClosingEvent, kOmniBloc)                                        \
    E0(OnOmniSettingsEvent, kOmniBloc)                                           \
    E0(OnOmniSettingsClosingEvent, kOmniBloc)

#define VELMORA_DASH_EVENT0(Name, handledBy)        \
    struct Name final : DashEvent {                 \
        static constexpr const char* kName = #Name; \
    };
#define VELMORA_DASH_EVENT1(Name, handledBy, T1, f1) \
    struct Name final : DashEvent {                  \
        static constexpr const char* kName = #Name;  \
        explicit Name(T1 f1) : f1(std::move(f1)) {}  \
        const T1 f1;                                 \
    };
#define VELMORA_DASH_EVENT2(Name, handledBy, T1, f1, T2, f2)         \
    struct Name final : DashEvent {                                  \
        static constexpr const char* kName = #Name;                  \
        Name(T1 f1, T2 f2) : f1(std::move(f1)), f2(std::move(f2)) {} \
        const T1 f1;                                                 \
        const T2 f2;                                                 \
    };

VELMORA_DASH_EVENTS(VELMORA_DASH_EVENT0, VELMORA_DASH_EVENT1, VELMORA_DASH_EVENT2)

#undef VELMORA_DASH_EVENT0
#undef VELMORA_DASH_EVENT1
#undef VELMORA_DASH_EVENT2

// One row of the table.
struct DashEventRow {
    const char* name;
    unsigned handledBy;
    std::type_index type;
};

// Every class of the family in table order.
const std::vector<DashEventRow>& dashEventTable();
// The classes a controller registers, in its registration order: the login controller and the
// dashboard controller in table order; the workspace controller first its refresh, then the three
// classes it shares with the login controller (languages, tutorial, support page), then its own in
// table order.
std::vector<std::type_index> dashEventRegistration(DashController controller);
// The class name of an event type of the family; "" for any other type.
QString dashEventName(std::type_index type);

}  // namespace velmora::standalone
