// The workspace controller: construction, polls, layout, language and the documents.
#include "standalone/workspace_controller/omni_bloc.h"

#include <algorithm>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/settings/global_settings.h"
#include "core/utils/clock.h"
#include "core/validation/my_validators.h"
#include "model/signer/standalone/bind_models.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/finder_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/menu_registry.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"

namespace velmora::standalone {

using namespace omni;

namespace {

// The constructor passes "imgText" and "txtText" again as plain literals to onPreferencesChange,
// so a changed spelling here has to be changed there too.
const QString kImgText = QStringLiteral("imgText");
const QString kTxtText = QStringLiteral("txtText");
const QString kTextReason = QStringLiteral("textReason");

// A text field of the workspace forms: 3 to 60 characters, not required, empty at first.
void registerTextField(const QString& name) {
    // The validator outlives the controllers, so a second OmniBloc finds these names already
    // registered. Returning early keeps the existing text controller, and with it whatever was
    // typed; adding the field again would put a fresh, empty one under the same name.
    MyFormValidator& validator = OmniBloc::basicValidator();
    if (validator.getController(name)) return;
    validator.addField(name, std::make_shared<MyTextController>(), false,
                       {std::make_shared<MyLengthValidator>(3, 60)});
}

}  // namespace

// A short form for the trace lines: a state with millis 1500 whose type prints as X gives
// "1500|X".
QString OmniBloc::stampAndType(const SigningState& state) {
    return QString::number(state.millis) + QLatin1Char('|') + toString(state.stateType);
}

// One validator for the program's run, made at the first call. It belongs to no single controller,
// so text in the workspace forms is still there after a new controller is created.
MyFormValidator& OmniBloc::basicValidator() {
    static MyFormValidator validator;
    return validator;
}

// The prefix keeps the reasons of single fields apart from the fixed names above: the key "a1"
// becomes "fieldReason-a1", which cannot collide with "textReason".
QString OmniBloc::reasonFieldName(const QString& fieldKey) {
    return QStringLiteral("fieldReason-") + fieldKey;
}

// Registers the field's entry on first use, so a caller needs no setup step. Later calls with the
// same key get the same controller back, text included.
std::shared_ptr<MyTextController> OmniBloc::reasonController(const QString& fieldKey) {
    const QString name = reasonFieldName(fieldKey);
    registerTextField(name);
    return basicValidator().getController(name);
}

// Controllers have to be made here and not with the constructor alone: the channel needs a
// shared_ptr, and weakSelf() works only once one owns the object. The channel and the event seam
// both hold weak references, so the caller's pointer is what keeps the controller alive.
std::shared_ptr<OmniBloc> OmniBloc::create() {
    std::shared_ptr<OmniBloc> bloc(new OmniBloc());
    MethodChannelOmniBloc::instance().setBloc(bloc);
    // The page overlays reach the newest workspace controller.
    WorkspaceSeams::setWorkspaceEvents([weak = std::weak_ptr<OmniBloc>(bloc)](auto event) {
        // An event sent after the controller is gone is dropped without a word; the next create()
        // installs a new receiver.
        if (const auto bloc = weak.lock()) bloc->add(std::move(event));
    });
    return bloc;
}

// Ties each event type to its handler. The handlers written out here run to their end without
// suspending; the work that has to wait sits in member coroutines, several of which hold
// shared_from_this() so the controller survives the wait. Nothing in this body may call weakSelf()
// or shared_from_this(), since no shared_ptr owns the object yet.
OmniBloc::OmniBloc() : Bloc(std::make_shared<LanguageState>(), loggerName15(QStringLiteral("OmniBloc"))) {
    on<OnRefreshEvent>([this](auto) { return onRefresh(); });
    on<OnChangeLanguages>([this](auto event) { return onChangeLanguages(event->language); });
    on<OnChangeTutorial>([this](auto) { return onChangeTutorial(); });
    on<OnToPageSupport>([](auto) -> QCoro::Task<> {
        TarvosRepository().openSupportPage();
        co_return;
    });
    on<OmniChangeEvent>([this](auto event) { return onOmniChange(event->key); });
    // Picker and drop share one routine: nullopt opens the file picker, while OnDragEvent passes
    // the drop details.
    on<OnUploadEvent>([this](auto) { return onUploadDocument(std::nullopt); });
    on<OnUploadNativeEvent>([this](auto) { return onUploadNative(); });
    // A file handed over from outside was refused: the current state again, so the page tells why and
    // nothing else changes.
    on<OnOpenRefusedEvent>([this](auto) -> QCoro::Task<> {
        TraceEvent trace(QStringLiteral("BLC.OMN.OPEN.REFUSED: "));
        trace.append(MethodChannelOmniBloc::instance().lastRefusal.code);
        emitState(state());
        trace.traceCall(logger());
        co_return;
    });
    on<OnDragEvent>([this](auto event) { return onUploadDocument(event->details); });
    on<DoUploadingEvent>([this](auto event) { return doUploading(event->status); });
    on<OnInitEvent>([this](auto) { return onInit(); });
    on<DoLoadingEvent>([this](auto event) { return doLoading(event->status); });
    on<OnDeleteDocumentsEvent>([this](auto) { return onDeleteDocuments(); });
    on<OnDeleteDocumentEvent>([this](auto event) { return onDeleteDocument(event->docKey); });
    on<DoDeletingDocumentsEvent>([this](auto event) { return doDeletingDocuments(event->status); });
    on<OnDocSelectEvent>([this](auto event) { return onSelectDocument(event->docKey, event->page); });
    on<OnGotoFolderEvent>([this](auto event) { return onGotoFolderDocument(event->docKey); });
    on<OnSaveDocumentsEvent>([this](auto) { return onSaveDocuments(); });
    on<OnUndoDocumentsEvent>([this](auto) { return onUndoDocuments(); });
    on<OnZoomInDocumentEvent>([this](auto) -> QCoro::Task<> {
        // The zoom steps are factors, not fixed amounts, so one step in and one step out do not
        // cancel exactly: 1.0 becomes 1.2 and then 0.96.
        zoomSelected(1.2);
        co_return;
    });
    on<OnZoomOutDocumentEvent>([this](auto) -> QCoro::Task<> {
        zoomSelected(0.8);
        co_return;
    });
    on<OnFieldRemoveEvent>([this](auto event) { return onRemoveField(event->fieldKey); });
    on<OnFieldRemoveAllEvent>([this](auto) { return onRemoveAllFields(); });
    // The option events for tsp, reason and scale carry no value; each one flips the flag, so
    // sending the same event twice restores the setting. The reason text is different: it arrives
    // in its event and replaces the old text.
    on<OnFieldTspChangeEvent>(
        [this](auto) { return onFieldOption([](FieldSettings& s) { s.tsp = !s.tsp; }); });
    on<OnFieldReasonChangeEvent>(
        [this](auto) { return onFieldOption([](FieldSettings& s) { s.reason = !s.reason; }); });
    on<OnFieldReasonTextChangeEvent>([this](auto event) {
        // The text is copied into the lambda, so the change does not depend on how long the event
        // object lives.
        return onFieldOption([text = event->reasonText](FieldSettings& s) { s.reasonText = text; });
    });
    on<OnFieldScaleChangeEvent>(
        [this](auto) { return onFieldOption([](FieldSettings& s) { s.scale = !s.scale; }); });
    on<OnValidateAllEvent>([this](auto) -> QCoro::Task<> {
        TraceEvent(QStringLiteral("BLC.OMN.VALIDATE.SIGNATURES: ")).traceCall(logger());
        co_return;
    });
    on<OnFieldAddEvent>([this](auto event) { return onAddField(event->type); });
    on<OnFieldSelectEvent>([this](auto event) { return onSelectField(event->fieldKey); });
    on<OnSignedSelectEvent>([this](auto event) { return onSelectSigned(event->fieldKey, event->fromPage); });
    on<OnSignedDetailEvent>([this](auto event) { return onSelectSignedDetail(event->fieldKey); });
    on<OnP7mExtractEvent>([this](auto event) { return onExtractP7m(event->fieldKey, event->level); });
    on<OnUserDetailsEvent>([this](auto) { return onUserDetail(); });
    on<OnUserDetailsClosingEvent>([this](auto) { return doUserDetail(); });
    on<AuthenticationEvent>([this](auto) { return onAuthentication(); });
    // The code typed in the confirmation card, kept with the code request it answers for the run that
    // the card may start next.
    on<OnOtpTypedEvent>([](auto event) -> QCoro::Task<> {
        MultidocService::instance().submissionParams.setOtp(event->otp, event->otpRequest);
        co_return;
    });
    on<ProcessEvent>([this](auto) { return onProcess(); });
    on<ProcessingEvent>([this](auto event) { return onProcessing(event->status); });
    on<CompletedEvent>([this](auto) { return onCompleted(); });
    on<SigningClosingEvent>([this](auto) { return onSigningClose(); });
    on<CallOtpEvent>([this](auto) { return onCallOtp(); });
    on<FieldUnLockEvent>([this](auto) -> QCoro::Task<> {
        try {
            emitNew<FieldsUpdableState>();
        } catch (const std::exception& e) {
            severe(e);
        }
        co_return;
    });
    on<OnPreferencesClosingEvent>([this](auto) -> QCoro::Task<> {
        VLOG_FINE(logger(), QStringLiteral("BLC.OMN.PREFER.CLOSE"));
        // The preview is dropped before the state goes out, so whoever redraws on
        // PreferenceHiddenState already finds the signer without it.
        Signer::instance().cancelSelectedPreview();
        emitNew<PreferenceHiddenState>();
        co_return;
    });
    on<OnFieldShowPreferenceEvent>([this](auto) -> QCoro::Task<> {
        emitNew<FieldSettingState>();
        co_return;
    });
    on<OnFieldHidePreferenceEvent>([this](auto) -> QCoro::Task<> {
        emitNew<FieldsUpdableState>();
        co_return;
    });
    on<OnPreferencesChoosingEvent>([this](auto) -> QCoro::Task<> {
        emitNew<PreferenceChoosingState>();
        co_return;
    });
    on<OnPreferencesChoosedEvent>([this](auto) -> QCoro::Task<> {
        // Which look the selected field now has, as the field shows it and the signing run stamps it.
        if (const auto field = FieldsService::instance().getFieldSigningSelected()) {
            // The preference may be null, in which case the line ends with an empty layout name.
            // This block only logs; the state below is emitted with or without a selected field.
            const auto& preference = field->fieldSettings.preference;
            VLOG_FINE(logger(), QStringLiteral("BLC.OMN.PREFER.CHOOSED: ") + field->key + QLatin1Char('|') +
                                    field->fieldSettings.key + QLatin1Char('|') +
                                    (preference ? signatureLayoutName(preference->layout) : QString()));
        }
        emitNew<PreferenceChoosedState>();
        co_return;
    });
    on<OnPreferencesLoadingEvent>([this](auto) -> QCoro::Task<> {
        Signer::instance().resetSelectedPreview();
        emitNew<PreferenceLoadingState>();
        co_return;
    });
    on<DoPreferencesLoadedEvent>([](auto) -> QCoro::Task<> { co_return; });
    on<OnPreferencesSelectingEvent>([this](auto event) { return onPreferencesSelecting(event->key); });
    on<OnPreferencesRestoreEvent>([this](auto) { return onPreferencesRestore(); });
    on<DoPreferencesSelectedEvent>([this](auto) -> QCoro::Task<> {
        Signer::instance().selected.editing = true;
        setSettinsValues();
        emitNew<PreferenceSelectedState>();
        co_return;
    });
    on<OnPreferencesLayoutEvent>([this](auto event) -> QCoro::Task<> {
        Signer::instance().setSelectedLayout(event->layout);
        emitNew<PreferenceSelectingState>();
        co_return;
    });
    // The three change events share one routine and differ in the signer call that applies their
    // part. The image and text variants also name their form field; the variant for the other
    // options has none and passes nullptr.
    on<OnPreferencesChangingImageEvent>([this](auto) {
        return onPreferencesChange([] { return Signer::instance().selected.applyImgChanges(); }, "imgText",
                                   true);
    });
    on<OnPreferencesUploadImageEvent>([this](auto) { return onPreferencesUploadImage(); });
    on<OnPreferencesResetImageEvent>([this](auto) { return onPreferencesResetImage(); });
    on<OnPreferencesChangingTextEvent>([this](auto) {
        return onPreferencesChange([] { return Signer::instance().selected.applyTxtChanges(); }, "txtText",
                                   true);
    });
    on<OnPreferencesChangingOthersEvent>([this](auto) {
        return onPreferencesChange([] { return Signer::instance().selected.applyOtherChanges(); }, nullptr,
                                   false);
    });
    on<OnPreferencesCancelEvent>([this](auto) -> QCoro::Task<> {
        Signer::instance().cancelSelectedPreview();
        emitNew<PreferenceSelectingState>();
        co_return;
    });
    on<OnPreferencesSavingEvent>([this](auto) { return onPreferencesSaving(); });
    on<DoPreferencesSavedEvent>([](auto) -> QCoro::Task<> { co_return; });
    on<OnVerifingClosingEvent>([this](auto) -> QCoro::Task<> {
        emitNew<PreferenceHiddenState>();
        co_return;
    });
    on<OnOmniSettingsEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.SETTING.DIALOG: "), std::make_shared<AuthStateShowSettings>(),
                        true);
    });
    on<OnOmniSettingsClosingEvent>([this](auto) {
        return onDialog(QStringLiteral("ON.SETTING.DIALOG.CLOSE: "),
                        std::make_shared<AuthStateSettingsHiddenState>(), false);
    });

    // These three fields exist from the first controller on. The per-field reason entries are
    // added later, by reasonController, when a field first asks for one.
    registerTextField(kImgText);
    registerTextField(kTxtText);
    registerTextField(kTextReason);
}

// The polls are cancelled before the base class closes, so no new readings are queued for a
// controller that is shutting down. A callback that still runs afterwards sees isClosed() and ends
// its own poll.
void OmniBloc::close() {
    cancelProgress();
    cancelUploading();
    cancelSelecting();
    Bloc::close();
}

// The polls capture this weak pointer, so a subscription held by the process-wide status objects
// cannot keep a discarded controller alive.
std::weak_ptr<OmniBloc> OmniBloc::weakSelf() {
    return std::static_pointer_cast<OmniBloc>(shared_from_this());
}

// The state is updated before it is emitted, so listeners never see it without its update. It
// comes back as a pointer to const: a caller can still log its stamp but can no longer alter what
// was sent.
std::shared_ptr<const SigningState> OmniBloc::emitUpdated(std::shared_ptr<SigningState> state) {
    state->update();
    emitState(state);
    return state;
}

// The menus are ready-made lists and do not follow the documents by themselves. Call this after
// the change it should reflect, and before emitting a state that makes the page draw them.
void OmniBloc::resetMenus() {
    MenuRegistry::instance().reset({MenuKind::omni, MenuKind::top});
}

void OmniBloc::severe(const std::exception& e) const {
    logger().severe(QStringLiteral("ERROR: ") + tarvos::errorText(e));
}

// Records the error in both the trace and the log, but does not write the trace out; the caller
// still has to reach traceCall().
void OmniBloc::failed(TraceEvent& trace, const std::exception& e) const {
    trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    severe(e);
}

// Polls. Each reading becomes an event of this controller; a closed or gone controller ends its polls.

void OmniBloc::startSelectingPoll(bool deleting) {
    // Uploading and clearing share this one subscription. The earlier poll is cancelled first,
    // otherwise its readings would go on arriving as the other operation's event.
    cancelSelecting();
    _selectingSubscription = MultidocService::instance().selectiongStatus.check(
        [weak = weakSelf(), deleting](SelectingStatusType status) {
            const auto self = weak.lock();
            if (!self || self->isClosed()) return true;
            if (deleting)
                self->add<DoDeletingDocumentsEvent>(status);
            else
                self->add<DoUploadingEvent>(status);
            // False asks for further readings. The normal end comes from the handlers: doUploading
            // and doDeletingDocuments cancel the poll when they see the finished status.
            return false;
        });
}

// Feeds doLoading, which cancels this poll once the documents are loaded or have failed. Starting
// again replaces the running poll, so a new batch is not reported twice.
void OmniBloc::startUploadingPoll() {
    cancelUploading();
    _uploadingSubscription =
        MultidocService::instance().uploadingStatus.check([weak = weakSelf()](UploadingStatusType status) {
            const auto self = weak.lock();
            if (!self || self->isClosed()) return true;
            self->add<DoLoadingEvent>(status);
            return false;
        });
}

void OmniBloc::startProgressPoll() {
    cancelProgress();
    _progressSubscription = MultidocService::instance().signProgressStatus.check(
        [weak = weakSelf()](SignProgressStatusType status) {
            const auto self = weak.lock();
            if (!self || self->isClosed()) return true;
            self->add<ProcessingEvent>(status);
            return false;
        });
}

// Starts the work on the whole stack: analysis, page handles and the loading wait run as separate
// tasks, while the poll watches their shared status. The caller chooses the state that announces
// it.
void OmniBloc::initialiseDocuments(std::shared_ptr<SigningState> state) {
    cancelSelecting();
    MultidocService& service = MultidocService::instance();
    // The status is set to the current number of documents before the poll and the tasks start;
    // with three documents open it expects three. Begun the other way round, the first reading
    // could still show the previous batch as completed.
    service.uploadingStatus.init(DocumentsStack::instance().numDoc());
    startUploadingPoll();
    // The tasks get their own copy of the logger and never touch this controller, so they may
    // finish after it is gone.
    const Logger log = logger();
    // The logger is passed as a parameter and not captured: a coroutine's parameters are copied
    // into its frame, whereas captures live in the lambda object, which is destroyed at the end of
    // this statement while the task may still be suspended.
    launch(
        [](Logger log) -> QCoro::Task<> {
            auto call = MultidocService::instance().analyzeDocuments();
            co_await std::move(call);
            log.fine(QStringLiteral("BLC.OMN.INITIALISE.DOCS.ANALYZED"));
        }(log),
        log, QStringLiteral("ANALYZE"));
    launch(
        [](Logger log) -> QCoro::Task<> {
            auto call = MultidocService::instance().createPdfHandles();
            co_await std::move(call);
            log.fine(QStringLiteral("BLC.OMN.INITIALISE.DOCS.RENDERED"));
        }(log),
        log, QStringLiteral("RENDER"));
    launch(
        [](Logger log) -> QCoro::Task<> {
            auto call = MultidocService::instance().loading();
            co_await std::move(call);
            log.fine(QStringLiteral("BLC.OMN.INITIALISE.DOCS.LOADED"));
        }(log),
        log, QStringLiteral("LOADING"));
    // None of the three tasks is awaited, so this state goes out while the documents may still be
    // loading. LoadedState or FailedState follows later from doLoading.
    emitUpdated(std::move(state));
}

void OmniBloc::refreshFields() {
    MultidocService::instance().getVistraSelectedController()->refreshOverlays();
}

// Zooms about the middle of the visible area, so what the person is looking at stays in place.
// With a view of 800 by 600 and a zoom of 1.5, a factor of 1.2 gives 1.8 around the point (400,
// 300).
void OmniBloc::zoomSelected(double factor) {
    const auto controller = MultidocService::instance().getVistraSelectedController();
    const QSizeF view = controller->viewSize();
    controller->zoomAround(controller->zoom() * factor, QPointF(view.width() / 2, view.height() / 2));
}

// Sends the settings to the service after a layout or language change. Failures are logged and go
// no further, so callers such as onOmniChange need no handling of their own, and the choice
// already made on screen stays.
QCoro::Task<> OmniBloc::writeLayoutBack() {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    // Numbers the requests so that a burst of changes ends in one write. If request 5 is still
    // waiting for its turn when request 6 arrives, 5 finds the counter at 6 and leaves; 6 then
    // writes the settings with both changes. The counter sits on the signer, so it also covers
    // requests from an earlier controller.
    const quint64 asked = ++signer.layoutWritesAsked;
    try {
        // One write of the settings at a time: a preset save or an earlier layout write under way ends
        // first, and this one sends the document as they left it.
        auto taking = signer.settingsWrites.take();
        // The turn is a named local so that it lasts to the end of the block, through the encoding
        // and the service call. As a temporary it would be given up at once, and two writes could
        // overlap.
        const TaskTurns::Turn turn = co_await std::move(taking);
        if (asked != signer.layoutWritesAsked) {
            VLOG_FINE(logger(), QStringLiteral("BLC.OMN.LAYOUT.SAVE: |SUPERSEDED"));
            co_return;
        }
        // The layout is bound only after the turn is granted, and before the encoding reads the
        // settings. Bound earlier, it would miss changes made during the wait.
        BindModels::bindSignerLayout();
        // The whole document, megabytes with the presets' images: made on the pool.
        auto encoding = GlobalSettings::instance().base64JsonOnPool();
        const QString settings = co_await std::move(encoding);
        // A lost answer is settled by what the service holds, as for a preset save.
        auto call = TarvosClient::instance().saveSettings(&signer, settings);
        const TarvosClient::SettingsSave save = co_await std::move(call);
        using Held = TarvosClient::SettingsSave::Held;
        // Success stays silent. The log tells a write whose result could not be settled (UNKNOWN)
        // from one the service does not hold (NOT.SAVED), and READ.BACK marks the answers where
        // readBack is set. A missing code or message is logged as empty text.
        if (save.held != Held::saved)
            logger().severe(QStringLiteral("BLC.OMN.LAYOUT.SAVE: |") +
                            QString::fromLatin1(save.held == Held::unknown ? "UNKNOWN" : "NOT.SAVED") +
                            (save.readBack ? QStringLiteral("|READ.BACK|") : QStringLiteral("|")) +
                            save.answer.errorCode.value_or(QString()) + QLatin1Char('-') +
                            save.answer.errorMessage.value_or(QString()));
    } catch (const std::exception& e) {
        logger().severe(tarvos::errorText(e));
    }
}

// Layout, language, tutorial, settings dialog.

QCoro::Task<> OmniBloc::onRefresh() {
    VLOG_FINE(logger(), QStringLiteral("BLC.OMN.REFRESH: "));
    // In this handler and in onOmniChange the menus are rebuilt before the state is emitted,
    // because the page draws the lists as they stand when the state arrives.
    auto state = std::make_shared<OmniChangeState>();
    resetMenus();
    emitUpdated(std::move(state));
    co_return;
}

QCoro::Task<> OmniBloc::onChangeLanguages(LanguageTypes language) {
    TraceEvent trace(QStringLiteral("BLC.OMN.CHANGE.LANG: "));
    try {
        SignerSettings::instance().selectedLanguage = language;
        shared::StoreService::instance().storeSignerSetting();
        // The locale change is awaited before LanguageState goes out, so the page rebuilds with
        // the new texts and not the old ones. The write to the service comes last, since it may
        // wait for its turn and the network while the page already shows the new language.
        auto change = LocaleService::instance().change(language);
        co_await std::move(change);
        emitAsMade(std::make_shared<LanguageState>());
        trace.append(languageCode(language));
        co_await writeLayoutBack();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
        logger().severe(tarvos::errorText(e));
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onChangeTutorial() {
    // The event brings no value: hideTutorial is read from the signer as it already stands. This
    // handler stores the settings and emits LanguageState again so the page is rebuilt.
    TraceEvent trace(QStringLiteral("TUTORIAL.ONCLICK.ON.CHANGE.TUTORIAL: ") +
                     Signer::instance().hideTutorial);
    try {
        shared::StoreService::instance().storeSignerSetting();
        emitAsMade(std::make_shared<LanguageState>());
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> OmniBloc::onOmniChange(QString key) {
    VLOG_FINE(logger(), QStringLiteral("BLC.OMN.CHANGE: ") + key);
    auto state = std::make_shared<OmniChangeState>();
    // The key has to be in the settings before the menus are rebuilt and the layout is written, as
    // both come after it and work from the settings.
    SignerSettings::instance().omniKey = key;
    resetMenus();
    emitUpdated(std::move(state));
    co_await writeLayoutBack();
}

// Opening and closing the settings dialog differ in the state passed in; the opening flag adds a
// word to the trace and changes nothing else.
QCoro::Task<> OmniBloc::onDialog(QString tag, std::shared_ptr<SigningState> state, bool opening) {
    TraceEvent trace(tag);
    try {
        emitUpdated(std::move(state));
        if (opening) trace.append(QStringLiteral("|OPEN"));
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
    }
    trace.traceCall(logger());
    co_return;
}

// Opening documents.

QCoro::Task<> OmniBloc::onUploadDocument(std::optional<DropDetails> dropped) {
    TraceEvent trace(dropped ? QStringLiteral("BLC.OMN.DRAG: ") : QStringLiteral("BLC.OMN.UPLOAD: "));
    // The picker can stay open for as long as the person likes. Holding the controller keeps its
    // members valid when the coroutine resumes, even if the page has closed it meanwhile.
    const auto self = shared_from_this();
    try {
        DocumentsStack& stack = DocumentsStack::instance();
        // Both values describe the latest pick, so they are cleared before it starts. If the
        // picking throws, the count stays 0 and does not show the previous pick's number.
        stack.lastAddedCount = 0;
        stack.firstSignedKey.clear();
        startSelectingPoll(false);
        emitNew<DocUploaingState>();
        trace.append(QStringLiteral("|SELECTING"));
        // Written once now and again at the end, so the log shows that a selection began even
        // while the picker is still open.
        trace.traceCall(logger());

        UploadService& upload = UploadService::instance();
        auto picking = dropped ? upload.dropFile(*dropped) : upload.pickFile();
        const int added = co_await std::move(picking);
        stack.lastAddedCount = added;
        cancelSelecting();
        // With nothing added there is nothing to load. A controller closed during the picking
        // starts no loading either, although it still records the count.
        if (added > 0 && !isClosed()) {
            initialiseDocuments(std::make_shared<LoadingState>());
            upload.selectCompleted();
        }
        resetMenus();
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

// The channel has already awaited the adding of the file to the stack before it sends this event,
// so nothing is picked here and the loading starts directly. selectCompleted() runs even when that
// start throws.
QCoro::Task<> OmniBloc::onUploadNative() {
    TraceEvent trace(QStringLiteral("BLC.OMN.UPLOAD.NATIVE: "));
    try {
        startSelectingPoll(false);
        initialiseDocuments(std::make_shared<LoadingState>());
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    UploadService::instance().selectCompleted();
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> OmniBloc::doUploading(SelectingStatusType status) {
    TraceEvent trace(QStringLiteral("BLC.OMN.UPLOADING: "));
    const auto self = shared_from_this();
    try {
        if (status == SelectingStatusType::selecting) {
            const auto state = emitNew<DocUploaingState>();
            trace.append(QStringLiteral("| ") + stampAndType(*state) + QLatin1Char('|') + toString(status));
        } else if (status == SelectingStatusType::finished) {
            // The poll is cancelled before the pause, so no further readings are queued while this
            // handler waits. The menus are rebuilt first, and DocUploadedState follows after the
            // pause.
            cancelSelecting();
            resetMenus();
            auto pause = Clock::instance().sleep(kSwitchPause);
            co_await std::move(pause);
            const auto state = emitNew<DocUploadedState>();
            trace.append(QStringLiteral("|COMPLETED|") + stampAndType(*state) + QLatin1Char('|') +
                         toString(status));
            trace.traceCall(logger());
        }
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + tarvos::errorText(e));
        severe(e);
    }
}

QCoro::Task<> OmniBloc::onInit() {
    TraceEvent trace(QStringLiteral("BLC.OMN.INIT: "));
    try {
        DocumentsStack& stack = DocumentsStack::instance();
        // Also reached from onDeleteDocuments, right after the documents were reset; an empty
        // stack then ends here with no state emitted.
        if (stack.isEmpty()) {
            trace.append(QStringLiteral("|NOOP"));
        } else if (stack.numToRenderDoc() <= 0) {
            // A new body (a width-class change makes one) with every document already shown draws them at
            // once: there is nothing to wait for, and a loading box over it would hide them.
            trace.append(QStringLiteral("|RENDERED"));
        } else {
            // A new body (a width-class change rebuilds it) finds the documents, fields and unsaved
            // signed work as they are: only the rendering wait starts again.
            VLOG_FINE(logger(), QStringLiteral("OB.INIT.LOADING"));
            launch(MultidocService::instance().loading(), logger(), QStringLiteral("LOADING"));
            const auto state = emitNew<LoadingState>();
            // The count is the whole stack, not just the documents still to be drawn: with three
            // open and one left to render, the status is set to three, as in initialiseDocuments.
            MultidocService::instance().uploadingStatus.init(stack.numDoc());
            startUploadingPoll();
            trace.append(QLatin1Char('|') + stampAndType(*state));
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
    VLOG_FINE(logger(), QStringLiteral("OB.INIT.END"));
    co_return;
}

QCoro::Task<> OmniBloc::doLoading(UploadingStatusType status) {
    TraceEvent trace(QStringLiteral("BLC.OMN.LOADING: "));
    const auto self = shared_from_this();
    try {
        const UploadingStatus& uploading = MultidocService::instance().uploadingStatus;
        // The event carries the status as it was when the poll read it, and the service may have
        // moved on since. Either one saying completed ends the loading, so an event still saying
        // waiting is overruled by a service that has finished.
        const UploadingStatusType serviceStatus = uploading.status;
        if (serviceStatus == UploadingStatusType::completed || serviceStatus == UploadingStatusType::failed ||
            status == UploadingStatusType::completed) {
            cancelUploading();
            std::shared_ptr<SigningState> state;
            // The outcome is fixed before the pause, so a new batch that changes the service's
            // status in the meantime cannot turn this result into another. A failure in the
            // service wins over a completed reading in the event.
            if (serviceStatus == UploadingStatusType::failed)
                state = std::make_shared<FailedState>();
            else
                state = std::make_shared<LoadedState>();
            auto pause = Clock::instance().sleep(kLoadedPause);
            co_await std::move(pause);
            emitUpdated(state);
            // The percentage is limited to 0 to 1 for the log, so a sum that ran slightly over,
            // such as 1.04, is written as 1.00.
            trace.append(QStringLiteral("|COMPLETED|") + toString(state->stateType) + QLatin1Char('|') +
                         QString::number(std::clamp(uploading.percent, 0.0, 1.0), 'f', 2) + QLatin1Char('|') +
                         toString(status));
            trace.traceCall(logger());
        } else if (status == UploadingStatusType::waiting) {
            emitNew<LoadingState>();
        }
    } catch (const std::exception& e) {
        failed(trace, e);
        trace.traceCall(logger());
    }
}

// Clearing and removing documents.

QCoro::Task<> OmniBloc::onDeleteDocuments() {
    TraceEvent trace(QStringLiteral("BLC.OMN.DELETE.DOCS: "));
    const auto self = shared_from_this();
    try {
        MultidocService::instance().reset();
        UploadService& upload = UploadService::instance();
        // The status says resetting before the first wait, and the poll starts only after the
        // documents are cleared. Its readings then go to doDeletingDocuments, because the poll is
        // started with true.
        upload.status = SelectingStatusType::resetting;
        co_await upload.resetDocuments();
        startSelectingPoll(true);
        emitNew<DocResettingState>();
        trace.append(QStringLiteral("|RESETTING"));
        trace.traceCall(logger());
        co_await onInit();
        auto pause = Clock::instance().sleep(kSwitchPause);
        co_await std::move(pause);
        resetMenus();
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

// Clearing uses the same two states as uploading: DocUploaingState while it runs and
// DocUploadedState at the end. Unlike doUploading, it finishes without a pause and writes its
// trace for every reading.
QCoro::Task<> OmniBloc::doDeletingDocuments(SelectingStatusType status) {
    TraceEvent trace(QStringLiteral("BLC.OMN.DELETING: "));
    try {
        if (status == SelectingStatusType::resetting) {
            const auto state = emitNew<DocUploaingState>();
            trace.append(QStringLiteral("| ") + stampAndType(*state) + QLatin1Char('|') + toString(status));
        } else if (status == SelectingStatusType::finished) {
            cancelSelecting();
            const auto state = emitNew<DocUploadedState>();
            trace.append(QStringLiteral("|COMPLETED|") + stampAndType(*state) + QLatin1Char('|') +
                         toString(status));
            resetMenus();
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> OmniBloc::onDeleteDocument(QString key) {
    const auto self = shared_from_this();
    auto call = MultidocService::instance().deleteDocument(key);
    co_await std::move(call);
    // The document is gone from the service by now, whether or not the page is still there. A
    // closed controller stops here, with no menus rebuilt and no state emitted.
    if (isClosed()) co_return;
    resetMenus();
    emitNew<DocRemoveState>();
    auto pause = Clock::instance().sleep(kSwitchPause);
    co_await std::move(pause);
}

// The selected document.

QCoro::Task<> OmniBloc::onSelectDocument(QString key, int page) {
    TraceEvent trace(QStringLiteral("BLC.OMN.SELECT.DOC: "));
    const auto self = shared_from_this();
    try {
        MultidocService& service = MultidocService::instance();
        const auto handle = service.getHandleByKey(key);
        // Choosing the document already shown changes nothing, not even the page: the requested
        // page number is ignored in that case.
        if (key == service.getDocSelectedKey()) {
            trace.append(QStringLiteral("|NOOP"));
        } else if (!handle) {
            trace.append(QStringLiteral("|NOT.FOUND"));
        } else {
            trace.append(QStringLiteral("|FOUND"));
            if (const auto document = service.setDocSelected(handle->index()))
                trace.append(QStringLiteral("|SELECTED ") + (document->isPdf ? "true" : "false") +
                             QLatin1Char('|') + (document->isP7m ? "true" : "false"));
            // The field selection belonged to the document being left, so it is dropped before the
            // menus are rebuilt from the new selection.
            FieldsService::instance().unselectField();
            resetMenus();
            const auto loading = emitNew<LoadingState>();
            auto pause = Clock::instance().sleep(kSwitchPause);
            co_await std::move(pause);
            if (isClosed()) co_return;
            // Fetched after the pause, so that it is the controller of the newly selected
            // document. The isClosed() check above has to stay ahead of it, as the page may have
            // gone during the wait.
            const auto controller = service.getVistraSelectedController();
            const auto selected = DocumentsStack::instance().get(service.getDocSelected());
            // Going to a page applies to PDF documents alone; for other kinds the page number has
            // no effect.
            if (selected && selected->isPdf) controller->goToPage(page, PdfPageAnchor::top);
            const QSizeF view = controller->viewSize();
            // The factor works on the controller's current zoom, about the middle of the view: 1.0
            // becomes 0.8.
            controller->zoomAround(controller->zoom() * 0.8, QPointF(view.width() / 2, view.height() / 2));
            trace.append(QLatin1Char('|') + stampAndType(*loading));
            emitNew<LoadedState>();
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onGotoFolderDocument(QString key) {
    TraceEvent trace(QStringLiteral("BLC.OMN.GOTO: "));
    const auto self = shared_from_this();
    try {
        const auto document = DocumentsStack::instance().getByKey(key);
        // Opens the folder only when the key is both the selected document and still in the stack;
        // any other key leaves a NOOP in the trace.
        if (key == MultidocService::instance().getDocSelectedKey() && document) {
            auto showing = FinderService::gotoFinder(document->filePath());
            co_await std::move(showing);
        } else
            trace.append(QStringLiteral("|NOOP"));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onSaveDocuments() {
    TraceEvent trace(QStringLiteral("BLC.OMN.SAVE.DOC: "));
    const auto self = shared_from_this();
    try {
        shared::StoreService& store = shared::StoreService::instance();
        if (store.saving()) {
            // One save at a time: the documents still count as to save while the first save writes them,
            // and a second would ask again and write another copy. The page tells the person instead.
            trace.append(QStringLiteral("|UNDER.WAY"));
            // The state emitted next is the current one again, so by itself it shows nothing new.
            // The raised counter is what lets the page recognise another press.
            ++savePressesDuringSave;
            emitState(state());
        } else if (store.pendingSave) {
            auto call = store.localStoreDocuments(DocumentsStack::instance().getDocuments(), QString(),
                                                  &MultidocService::instance().signProgressStatus);
            co_await std::move(call);
            // Emitted once the save call returns without throwing; an exception skips both this
            // state and the menu rebuild below.
            emitNew<DocUploadedState>();
        } else {
            trace.append(QStringLiteral("|NOOP"));
        }
        resetMenus();
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onUndoDocuments() {
    const auto self = shared_from_this();
    try {
        MultidocService& service = MultidocService::instance();
        // With nothing to undo, the handler rebuilds the menus and emits no state.
        if (service.canUndo()) {
            VLOG_FINE(logger(), QStringLiteral("BLC.OMN.UNDO.DOC: ..."));
            auto call = service.undoSigned();
            MultidocService::UndoOutcome outcome = co_await std::move(call);
            VLOG_FINE(logger(), QStringLiteral("BLC.OMN.UNDO.DOC: restored ") + outcome.restored.join(','));
            // The signed documents left as they were are told in the page's bar, with why.
            for (const auto& kept : outcome.kept) {
                const QString line = QStringLiteral("BLC.OMN.UNDO.DOC: NOT.RESTORED ") + kept.name +
                                     QLatin1Char('|') + kept.code;
                // Only the code for a failed undo is logged as severe; the other reasons for
                // keeping a document are ordinary and go to the fine log. The loop has to run
                // before the outcome is moved away below.
                if (kept.code == QLatin1String(MultidocService::kUndoFailedCode))
                    logger().severe(line);
                else
                    VLOG_FINE(logger(), line);
            }
            if (!outcome.kept.isEmpty()) {
                // The outcome is stored before the counter goes up and before any state is
                // emitted, so a page that notices the new count finds the matching details. When
                // every document was restored, both keep their earlier values.
                lastUndo = std::move(outcome);
                ++undosLeavingDocuments;
            }
            // The restored documents have to be analysed and rendered again, so the whole stack
            // goes through the same start as after an upload. For a closed controller the undo
            // itself still stands, but no loading begins.
            if (!isClosed()) initialiseDocuments(std::make_shared<LoadingState>());
            VLOG_FINE(logger(), QStringLiteral("BLC.OMN.UNDO.DOC: initialized"));
        }
        resetMenus();
    } catch (const std::exception& e) {
        severe(e);
    }
}

}  // namespace velmora::standalone
