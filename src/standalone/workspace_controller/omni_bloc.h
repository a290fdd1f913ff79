// The controller of the standalone signing workspace: one per workspace page, closed with the page. It
// takes the workspace events (documents, layout and language, fields and found signatures, the signing
// run, the preset editor) and works on the process-wide document, field, upload and signing services,
// which outlive it; the views follow its states.
#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/bloc/bloc.h"
#include "core/bloc/poller.h"
#include "core/validation/my_form_validator.h"
#include "model/documents/standalone/field_settings.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/events/dash_events.h"
#include "workspace_model/state/signing_state.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::standalone {

class OmniBloc : public Bloc<DashEvent, omni::SigningState> {
public:
    // The page's controller: made, registered with the open-with channel (which starts its watcher) and
    // made the receiver of the page overlays' events.
    static std::shared_ptr<OmniBloc> create();

    // The workspace forms' process-wide fields: "imgText", "txtText", "textReason" and one
    // "fieldReason-<field key>" per field to sign whose reason is edited.
    static MyFormValidator& basicValidator();
    // The reason text of the field with this key, registered on first use (also under a key the field got
    // by moving to another page).
    static std::shared_ptr<MyTextController> reasonController(const QString& fieldKey);
    static QString reasonFieldName(const QString& fieldKey);

    // Cancels the polls, then closes.
    void close() override;

    // The pauses between steps, and the poll periods the page sees.
    static constexpr std::chrono::milliseconds kSwitchPause{200};
    static constexpr std::chrono::milliseconds kLoadedPause{400};
    static constexpr std::chrono::milliseconds kPresetSavedPause{100};

    // A preset save that failed, which the page tells once: the code (kSettingsTooLargeCode for a
    // document the service could not send back, else the service's or the call's) with its message, and
    // for a document too large its size in bytes.
    static constexpr const char* kSettingsTooLargeCode = "SETTINGS.TOO.LARGE";
    // The save's answer was lost and what the service holds could not be read back: the message is the
    // lost call's code and message.
    static constexpr const char* kSettingsUnconfirmedCode = "SETTINGS.NOT.CONFIRMED";
    struct PresetSaveFailure {
        QString code;
        QString message;
        qint64 documentBytes = 0;
    };
    PresetSaveFailure lastPresetSaveFailure;
    int presetSaveFailures = 0;
    // The last undo that left signed documents as they were, which the page tells once.
    MultidocService::UndoOutcome lastUndo;
    int undosLeavingDocuments = 0;
    // Save presses refused because a save was under way, which the page tells once each.
    int savePressesDuringSave = 0;

    // Test seam: whether each poll is running.
    bool progressPolling() const { return _progressSubscription && _progressSubscription->isActive(); }
    bool uploadingPolling() const { return _uploadingSubscription && _uploadingSubscription->isActive(); }
    bool selectingPolling() const { return _selectingSubscription && _selectingSubscription->isActive(); }

protected:
    OmniBloc();

private:
    std::weak_ptr<OmniBloc> weakSelf();
    // Makes the state, updates it and emits it; answers the state (its stamp and type go into traces).
    std::shared_ptr<const omni::SigningState> emitUpdated(std::shared_ptr<omni::SigningState> state);
    template <class S>
    std::shared_ptr<const omni::SigningState> emitNew() {
        return emitUpdated(std::make_shared<S>());
    }
    void emitAsMade(std::shared_ptr<omni::SigningState> state) { emitState(std::move(state)); }
    // "<stamp>|<state type>" of trace details.
    static QString stampAndType(const omni::SigningState& state);

    // The polls: cancel-then-start, each reading sent to this controller as an event.
    void startSelectingPoll(bool deleting);
    void startUploadingPoll();
    void startProgressPoll();
    void cancelSelecting() { _selectingSubscription.reset(); }
    void cancelUploading() { _uploadingSubscription.reset(); }
    void cancelProgress() { _progressSubscription.reset(); }

    // After files were opened, an undo or a signing run: analysis, viewers and the rendering wait
    // started, the uploading poll restarted, then the state updated and emitted.
    void initialiseDocuments(std::shared_ptr<omni::SigningState> state);
    // The selected document's viewer draws its fields again, where it stands and at its zoom: adding or
    // removing a field never moves or zooms the page under the person's eyes.
    void refreshFields();
    // Zoom of the selected document's viewer around the view's centre.
    void zoomSelected(double factor);
    // The workspace and toolbar menus are rebuilt.
    static void resetMenus();
    // Writes the layout and language back to the remote service; a failure is logged only.
    QCoro::Task<> writeLayoutBack();
    // A failure inside a handler: "|EXC.EXC: <text>" and SEVERE "ERROR: <failure>".
    void failed(TraceEvent& trace, const std::exception& e) const;
    void severe(const std::exception& e) const;

    // Set-up, layout, documents.
    QCoro::Task<> onRefresh();
    QCoro::Task<> onChangeLanguages(LanguageTypes language);
    QCoro::Task<> onChangeTutorial();
    QCoro::Task<> onOmniChange(QString key);
    QCoro::Task<> onDialog(QString tag, std::shared_ptr<omni::SigningState> state, bool opening);
    QCoro::Task<> onUploadDocument(std::optional<DropDetails> dropped);
    QCoro::Task<> onUploadNative();
    QCoro::Task<> doUploading(SelectingStatusType status);
    QCoro::Task<> onInit();
    QCoro::Task<> doLoading(UploadingStatusType status);
    QCoro::Task<> onDeleteDocuments();
    QCoro::Task<> onDeleteDocument(QString key);
    QCoro::Task<> doDeletingDocuments(SelectingStatusType status);
    QCoro::Task<> onSelectDocument(QString key, int page);
    QCoro::Task<> onGotoFolderDocument(QString key);
    QCoro::Task<> onSaveDocuments();
    QCoro::Task<> onUndoDocuments();

    // Fields and found signatures.
    QCoro::Task<> onAddField(MySignType type);
    QCoro::Task<> onRemoveField(QString key);
    QCoro::Task<> onRemoveAllFields();
    // An option of the selected field to sign changed; nothing without one.
    QCoro::Task<> onFieldOption(std::function<void(FieldSettings&)> change);
    QCoro::Task<> onSelectField(QString key);
    QCoro::Task<> onSelectSigned(QString key, bool fromPage);
    QCoro::Task<> onSelectSignedDetail(QString key);
    QCoro::Task<> onExtractP7m(QString key, int level);
    QCoro::Task<> onUserDetail();
    QCoro::Task<> doUserDetail();
    // The selected document's viewer shows the field's page ("|REFRESH" when it already does).
    void showFieldPage(TraceEvent& trace, int page);

    // Signing.
    QCoro::Task<> onAuthentication();
    QCoro::Task<> onCallOtp();
    QCoro::Task<> onProcess();
    QCoro::Task<> onProcessing(SignProgressStatusType status);
    QCoro::Task<> onSigningClose();
    QCoro::Task<> onCompleted();

    // Presets.
    QCoro::Task<> onPreferencesSelecting(QString key);
    QCoro::Task<> onPreferencesChange(std::function<bool()> apply, const char* textField, bool rebuild);
    QCoro::Task<> onPreferencesUploadImage();
    QCoro::Task<> onPreferencesResetImage();
    QCoro::Task<> onPreferencesRestore();
    QCoro::Task<> onPreferencesSaving();
    // The save is refused or failed: the failure is kept for the page and PreferenceFailedState emitted.
    void presetSaveFailed(PresetSaveFailure failure);
    // The working copy remembers its values; the editor's text fields take its name and pattern.
    static void setSettinsValues();
    // The working copy changed: flagged, and its previews are composed again at the next rebuild.
    static void markChanged();

    std::unique_ptr<Poller> _progressSubscription;
    std::unique_ptr<Poller> _uploadingSubscription;
    std::unique_ptr<Poller> _selectingSubscription;
    // The run the signed reading belongs to already reloaded its copies: a second "signed" reading
    // during the pause does not start the reload again.
    bool _signedHandled = false;
    // A confirmation is under way (its documents checked, then its code asked for): another one starts
    // nothing. While its documents are checked no run starts either.
    bool _confirming = false;
    bool _checking = false;
};

}  // namespace velmora::standalone
