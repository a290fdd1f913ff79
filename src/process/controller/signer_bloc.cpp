// The process signing controller: construction, registration and closing.
#include "process/controller/signer_bloc.h"

#include "core/logging/trace_event.h"
#include "core/validation/my_validators.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc_singleton.h"

namespace velmora::process {

// Sets up and closes the signing page's controller. Construction binds each event type to its
// handler and makes sure the shared form has its one-time-code field; from then on, typed text
// flows from that field to SignerBean without passing through an event. The form belongs to the
// process and not to a controller, so the field outlives the controller that added it.
// Registration with the singleton is a separate step after construction, and closing stops the
// pollers before the base class shuts down.
SignerBloc::SignerBloc()
    : Bloc(std::make_shared<const LanguageState>(), loggerName15(QStringLiteral("SignerBloc"))) {
    registerHandlers();
    // The completion dialog binds its code field to the form's; later controllers keep it.
    otpController();
}

std::shared_ptr<MyTextController> SignerBloc::otpController() {
    MyFormValidator& form = formValidator();
    const QString otpField = QString::fromLatin1(kOtpField);
    // Returning the existing controller keeps the text already typed and avoids a second
    // textChanged connection, which would report each change twice.
    if (auto controller = form.getController(otpField)) return controller;
    auto controller = std::make_shared<MyTextController>(QString());
    // Connected after the controller is made with its empty text, so creating it sends nothing to
    // SignerBean. The lambda captures nothing, so the connection does not depend on any SignerBloc
    // being alive.
    QObject::connect(controller.get(), &MyTextController::textChanged,
                     [](const QString& text) { SignerBean::instance().typeOtp(text); });
    // Both length bounds are 6, so a code of five or seven characters does not pass. Once added,
    // the field is what the lookup above finds on the next call.
    form.addField(otpField, controller, true, {std::make_shared<MyLengthValidator>(6, 6)});
    return controller;
}

// Called by create() once the shared_ptr exists; the constructor could not do this, as it has no
// owning pointer to hand over.
void SignerBloc::registerWithSingleton(const std::shared_ptr<SignerBloc>& bloc) {
    SignerBlocSingleton::instance().setBloc(bloc);
}

// Built on the first call and kept until the program ends, so all controllers share one form, and
// text left in a field is still there for the next controller unless something clears it.
MyFormValidator& SignerBloc::formValidator() {
    static MyFormValidator form;
    return form;
}

// The subscriptions go first, so no poller is still feeding events while the base class closes.
// Resetting one that never started does nothing. The base call must stay qualified, or this method
// would call itself without end.
void SignerBloc::close() {
    processSubscription.reset();
    pageSubscription.reset();
    choosingSubscription.reset();
    loadingSubscription.reset();
    completingSubscription.reset();
    Bloc::close();
}

QCoro::Task<> SignerBloc::traceOnly(QString tag) {
    TraceEvent trace(tag);
    trace.traceCall(logger());
    co_return;
}

// The lambdas are not coroutines: each moves the event pointer into the handler's by-value
// parameter, which keeps the event alive across the handler's suspensions.
void SignerBloc::registerHandlers() {
    // In the order of the event table.
#define VELMORA_ON(Event, handler) on<Event>([this](auto event) { return handler(std::move(event)); })
    // Event and handler must match: a handler takes a shared_ptr to its own event type, so pairing
    // it with an unrelated event does not compile.
    VELMORA_ON(OnInitProcessEvent, onInitializeProcess);
    VELMORA_ON(OnInitProcessingEvent, onInitializingProcess);
    VELMORA_ON(OnPageInitialize, onPageInitialize);
    VELMORA_ON(OnPageInitializing, onPageInitializing);
    VELMORA_ON(OnErrorPageInitialize, onErrorPageInitialize);
    VELMORA_ON(OnChangeLanguages, onChangeLanguages);
    VELMORA_ON(DoRefreshCommand, doRefreshCommand);
    VELMORA_ON(OnLeftPanelCollapseEvent, onCollapseLeftPanel);
    VELMORA_ON(OnShowingThumbnailsEvent, onShowingThumbnails);
    VELMORA_ON(DoHideThumbnailsEvent, doHideThumbnails);
    VELMORA_ON(OnShowingFieldSignedEvent, onShowingFieldSigned);
    VELMORA_ON(DoHideFieldSignedEvent, doHideFieldSigned);
    VELMORA_ON(OnShowingFieldSigningEvent, onShowingFieldSigning);
    VELMORA_ON(DoHideFieldSigningEvent, doHideFieldSigning);
    VELMORA_ON(DoDocUploadEvent, doDocUpload);
    VELMORA_ON(DoUploadingEvent, doUploading);
    VELMORA_ON(OnDocChoosingEvent, onDocChoosing);
    VELMORA_ON(DoneDocUploadedEvent, doneDocUploaded);
    VELMORA_ON(OnDocSelectEvent, onSelectDocument);
    VELMORA_ON(OnDocJumpEvent, onJumpDocument);
    VELMORA_ON(OnPageJumpEvent, onJumpPage);
    VELMORA_ON(OnDocZoomEvent, onZoomDocument);
    VELMORA_ON(DoDocDownloadEvent, doDocDownload);
    VELMORA_ON(DoDocEmailDownEvent, doDocEmailDown);
    VELMORA_ON(DoDocEmailSendEvent, doDocEmailSend);
    VELMORA_ON(OnSignerSelectEvent, onSignerSelect);
    VELMORA_ON(OnFieldTypeSelectEvent, onFieldTypeSelect);
    VELMORA_ON(OnFieldSignedSelectEvent, onFieldSignedSelect);
    VELMORA_ON(OnFieldAddedSelectEvent, onFieldAddedSelect);
    VELMORA_ON(OnFieldJumpToSignSelectedEvent, onJumpToSignSelected);
    VELMORA_ON(OnFieldJumpNextToSignEvent, onJumpNextToSign);
    VELMORA_ON(OnShowingInfoEvent, onShowingInfo);
    VELMORA_ON(DoHideInfoEvent, doHideInfo);
    VELMORA_ON(DoBack, doBackShow);
    VELMORA_ON(DoNote, doNoteShow);
    VELMORA_ON(DoMessage, doMessageShow);
    VELMORA_ON(DoAttribute, doAttributeShow);
    VELMORA_ON(OnFieldToAddSelected, onFieldToAddSelected);
    VELMORA_ON(OnFieldToAddPositioned, onFieldToAddPositioned);
    VELMORA_ON(OnFieldConfirmAction, onFieldConfirmAction);
    VELMORA_ON(DoRevert, doRevert);
    VELMORA_ON(DoComplete, doComplete);
    VELMORA_ON(CallOtpEvent, doCallOTP);
    VELMORA_ON(NewOtpEvent, doNewOTP);
    VELMORA_ON(DoConfirmComplete, doConfirmComplete);
    VELMORA_ON(DoCancelComplete, doCancelComplete);
    VELMORA_ON(OnProcessingComplete, onProcessingComplete);
    VELMORA_ON(DoSPIDLogin, doSpidLogin);
#undef VELMORA_ON
}

}  // namespace velmora::process
