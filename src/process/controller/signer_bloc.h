// The controller of the process signing page and of the designer page: every user action and progress
// reading reaches it as a `SignerEvent`, every change the screens must show leaves it as a
// `SignerState`. One handler per event, registered in the order of the event table. The handlers live
// in one source file per group: loading (signer_bloc_loading.cpp), documents, pages and views
// (signer_bloc_documents.cpp), fields (signer_bloc_fields.cpp), completion
// (signer_bloc_completion.cpp), panels, language and command (signer_bloc_panels.cpp).
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/bloc.h"
#include "core/validation/my_form_validator.h"
#include "process/controller/signer_event.h"
#include "process/controller/signer_state.h"
#include "process/progress/stream_init_process.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::process {

class FieldBean;

class SignerBloc : public Bloc<SignerEvent, SignerState> {
public:
    // The name of the completion dialog's one-time-code field in the form validator.
    static constexpr const char* kOtpField = "otpField";

    // Initial state LanguageState; registers the 48 handlers; adds the form's one-time-code field when it
    // has none yet. Make controllers with create(), which also registers them.
    SignerBloc();
    // A new controller (or one of a subclass), made the current one of SignerBlocSingleton (which keeps a
    // weak reference and starts one more open-with watcher).
    template <class T = SignerBloc, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto bloc = std::make_shared<T>(std::forward<Args>(args)...);
        registerWithSingleton(bloc);
        return bloc;
    }

    // Cancels the five subscriptions, then drops later events and states.
    void close() override;

    // After a completion: the signed documents analysed, shown and rendered again under the
    // document-loading poller; after a successful one (`completes`) the completion status becomes
    // completed at the end. Returns at once.
    void reloadSignedDocuments(bool completes = true);
    // The documents of the stack analysed, given their viewers and waited for, under the loading poller
    // (which ends the page's wait through DoUploadingEvent). Returns at once. A failure of the chain
    // records "A.DOCUMENT" "6" and makes the poller read failed.
    void initialiseDocuments();

    // The form validator of the process interface.
    static MyFormValidator& formValidator();
    // The controller of the form's one-time-code field, added when the form has none yet (the completion
    // dialog is made before the page's controller). Its text is the typed code: every change goes to
    // SignerBean::typeOtp.
    static std::shared_ptr<MyTextController> otpController();

    // Subscriptions to the pollers of the board, each none or running.
    std::unique_ptr<Poller> processSubscription;
    std::unique_ptr<Poller> pageSubscription;
    std::unique_ptr<Poller> choosingSubscription;
    std::unique_ptr<Poller> loadingSubscription;
    std::unique_ptr<Poller> completingSubscription;

protected:
    template <class S>
    void emitNew() {
        emitState(std::make_shared<const S>());
    }
    // A weak reference for pollers and chains that outlive a handler.
    std::weak_ptr<SignerBloc> weakSelf() { return std::static_pointer_cast<SignerBloc>(shared_from_this()); }
    // Writes one FINE trace line with the tag (the handlers not filled in yet).
    QCoro::Task<> traceOnly(QString tag);

    // Loading chain.
    QCoro::Task<> onInitializeProcess(std::shared_ptr<const OnInitProcessEvent> event);
    QCoro::Task<> onInitializingProcess(std::shared_ptr<const OnInitProcessingEvent> event);

    // Documents, pages and views.
    QCoro::Task<> onPageInitialize(std::shared_ptr<const OnPageInitialize> event);
    QCoro::Task<> onPageInitializing(std::shared_ptr<const OnPageInitializing> event);
    QCoro::Task<> onErrorPageInitialize(std::shared_ptr<const OnErrorPageInitialize> event);
    QCoro::Task<> doDocUpload(std::shared_ptr<const DoDocUploadEvent> event);
    QCoro::Task<> doUploading(std::shared_ptr<const DoUploadingEvent> event);
    QCoro::Task<> onDocChoosing(std::shared_ptr<const OnDocChoosingEvent> event);
    QCoro::Task<> doneDocUploaded(std::shared_ptr<const DoneDocUploadedEvent> event);
    QCoro::Task<> onSelectDocument(std::shared_ptr<const OnDocSelectEvent> event);
    QCoro::Task<> onJumpDocument(std::shared_ptr<const OnDocJumpEvent> event);
    QCoro::Task<> onJumpPage(std::shared_ptr<const OnPageJumpEvent> event);
    QCoro::Task<> onZoomDocument(std::shared_ptr<const OnDocZoomEvent> event);
    QCoro::Task<> doDocDownload(std::shared_ptr<const DoDocDownloadEvent> event);
    QCoro::Task<> doDocEmailDown(std::shared_ptr<const DoDocEmailDownEvent> event);
    QCoro::Task<> doDocEmailSend(std::shared_ptr<const DoDocEmailSendEvent> event);

    // Fields.
    QCoro::Task<> onSignerSelect(std::shared_ptr<const OnSignerSelectEvent> event);
    QCoro::Task<> onFieldTypeSelect(std::shared_ptr<const OnFieldTypeSelectEvent> event);
    QCoro::Task<> onFieldSignedSelect(std::shared_ptr<const OnFieldSignedSelectEvent> event);
    QCoro::Task<> onFieldAddedSelect(std::shared_ptr<const OnFieldAddedSelectEvent> event);
    QCoro::Task<> onJumpToSignSelected(std::shared_ptr<const OnFieldJumpToSignSelectedEvent> event);
    QCoro::Task<> onJumpNextToSign(std::shared_ptr<const OnFieldJumpNextToSignEvent> event);
    QCoro::Task<> onFieldToAddSelected(std::shared_ptr<const OnFieldToAddSelected> event);
    QCoro::Task<> onFieldToAddPositioned(std::shared_ptr<const OnFieldToAddPositioned> event);
    QCoro::Task<> onFieldConfirmAction(std::shared_ptr<const OnFieldConfirmAction> event);
    // Brings the field into view: its document selected (with the 300 ms wait when it changes), its page
    // shown, the viewer centred on it at the zoom step, the drive target recorded; then clears the jump
    // flag after 200 ms (500 ms after a document change). Writes the caller's trace.
    QCoro::Task<> showDocPageByField(std::shared_ptr<FieldBean> field, TraceEvent& trace);
    // A field found by a show handler: shown when it is in an accepted state, else "|NOT.FOUND".
    QCoro::Task<> showFieldFound(std::shared_ptr<FieldBean> field, bool completed, TraceEvent& trace);

    // Completion. `runCompletion` is the run the confirmation starts (the completion pipeline); a
    // controller made for a test may replace it.
    virtual QCoro::Task<> runCompletion();
    QCoro::Task<> doBackShow(std::shared_ptr<const DoBack> event);
    QCoro::Task<> doRevert(std::shared_ptr<const DoRevert> event);
    QCoro::Task<> doComplete(std::shared_ptr<const DoComplete> event);
    QCoro::Task<> doCallOTP(std::shared_ptr<const CallOtpEvent> event);
    QCoro::Task<> doNewOTP(std::shared_ptr<const NewOtpEvent> event);
    QCoro::Task<> doConfirmComplete(std::shared_ptr<const DoConfirmComplete> event);
    QCoro::Task<> doCancelComplete(std::shared_ptr<const DoCancelComplete> event);
    QCoro::Task<> onProcessingComplete(std::shared_ptr<const OnProcessingComplete> event);
    QCoro::Task<> doSpidLogin(std::shared_ptr<const DoSPIDLogin> event);

    // Panels, language and command.
    // Runs `before`, then makes and emits the panel states in order, tracing after each the status of
    // `panel` in it; a failure is traced and ends the handler.
    template <class... States>
    QCoro::Task<> emitPanelStates(QString tag, SigningPanel panel, std::function<void()> before = {});
    QCoro::Task<> onChangeLanguages(std::shared_ptr<const OnChangeLanguages> event);
    QCoro::Task<> doRefreshCommand(std::shared_ptr<const DoRefreshCommand> event);
    QCoro::Task<> onCollapseLeftPanel(std::shared_ptr<const OnLeftPanelCollapseEvent> event);
    QCoro::Task<> onShowingThumbnails(std::shared_ptr<const OnShowingThumbnailsEvent> event);
    QCoro::Task<> doHideThumbnails(std::shared_ptr<const DoHideThumbnailsEvent> event);
    QCoro::Task<> onShowingFieldSigned(std::shared_ptr<const OnShowingFieldSignedEvent> event);
    QCoro::Task<> doHideFieldSigned(std::shared_ptr<const DoHideFieldSignedEvent> event);
    QCoro::Task<> onShowingFieldSigning(std::shared_ptr<const OnShowingFieldSigningEvent> event);
    QCoro::Task<> doHideFieldSigning(std::shared_ptr<const DoHideFieldSigningEvent> event);
    QCoro::Task<> onShowingInfo(std::shared_ptr<const OnShowingInfoEvent> event);
    QCoro::Task<> doHideInfo(std::shared_ptr<const DoHideInfoEvent> event);
    QCoro::Task<> doNoteShow(std::shared_ptr<const DoNote> event);
    QCoro::Task<> doMessageShow(std::shared_ptr<const DoMessage> event);
    QCoro::Task<> doAttributeShow(std::shared_ptr<const DoAttribute> event);

    // The pollers the subscriptions read.
    StreamInitProcess _processStream;

private:
    // The progress (0 to 1) of the last processing state of this run, and the bytes of the platform
    // transfer it showed (-1 when none was moving); a reading that finds both unchanged (a run waiting for
    // the folder picker, say) makes no state, draws nothing and logs nothing, and one that finds only the
    // transfer moved makes a state without a log line.
    double _processingShown = -1;
    qint64 _transferShown = -1;
    // A completion asked for is checking its documents (DoComplete until it has sent the code or said why
    // not): a second one starts nothing.
    bool _checking = false;

    static void registerWithSingleton(const std::shared_ptr<SignerBloc>& bloc);
    // Cancels a running process subscription and starts the process poller.
    void startProcessPoller();
    void registerHandlers();
    // The loading steps after the start; runs on while the handler that started it has returned.
    static QCoro::Task<> runLoadingChain(std::shared_ptr<SignerBloc> self, TraceEvent trace, QString tenant,
                                         QString brand);
};

}  // namespace velmora::process
