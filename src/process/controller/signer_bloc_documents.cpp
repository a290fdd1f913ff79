// The document, page and view handlers of the process signing controller: the page's documents at start
// and after an upload, moving between documents and pages, zoom, and saving a copy of the selected
// document in the user's Downloads folder. Every handler catches its failures; none stops the program.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "core/bloc/launch.h"
#include "core/logging/trace_event.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "core/storage/safe_path.h"
#include "core/storage/signed_files.h"
#include "core/utils/clock.h"
#include "core/utils/pauses.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_steps.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/documents/upload_service.h"
#include "process/services/process_service.h"

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

// Records a failure of the page's documents: a platform error with its code and message, any other with
// "A.DOCUMENT" and the step's sub-code.
void recordDocumentError(std::exception_ptr failure, const QString& subCode) {
    // The failure is rethrown so that the catch clauses can sort it by type;
    // std::rethrow_exception needs a pointer that is not null, so this is called with
    // std::current_exception() from inside a handler.
    SignerBean& signer = SignerBean::instance();
    try {
        std::rethrow_exception(failure);
    } catch (const CalvixException& e) {
        // The sub-code is not used here: a platform error at step 3 keeps its own code, and the
        // step shows only in the caller's trace.
        signer.setError(e.code(), e.message());
    } catch (const TaskCancelled&) {
        // The page waited as its bloc or the program went: it ends there, recording nothing.
        throw;
    } catch (...) {
        signer.setError(QStringLiteral("A.DOCUMENT"), subCode);
    }
}

// The text for a trace line: what() read as UTF-8, or "unknown" for a thrown object that is not a
// std::exception and so has no text to give.
QString errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        passOnCancellation();
        return QStringLiteral("unknown");
    }
}

// The leading bar lets the result be appended straight to a trace: a state with stamp 12 gives
// "|12|" followed by the name of its action.
QString stampAndAction(const SignerState& state) {
    return QStringLiteral("|") + QString::number(state.stamp) + QStringLiteral("|") +
           valueName(state.actionStatus);
}

// The selected entry's viewer, or why there is none (the trace detail).
struct ViewerLookup {
    // Borrowed from the stack, which holds the documents: use it before the next co_await, since
    // the stack may change during a wait.
    VelmoraDocument* document = nullptr;
    // Callers test this pointer to tell success from refusal. It is set together with document,
    // and when it is null the refusal holds the text to trace.
    std::shared_ptr<PdfViewerController> controller;
    QString refusal;
};

// The checks run from the selection down to the viewer, each guarding the pointer the next one
// follows. A viewer whose current page is below 1 is refused like a missing one, so callers can
// count on a page number of 1 or more.
ViewerLookup selectedViewer() {
    const StackService& stack = StackService::instance();
    ViewerLookup found;
    if (stack.selectedIndex < 0) {
        found.refusal = QStringLiteral("|NOOP");
        return found;
    }
    VelmoraDocument* document = stack.get(stack.selectedIndex);
    const QString index = QString::number(stack.selectedIndex);
    if (!document || !document->vistraHandle) {
        found.refusal = QStringLiteral("|DOC ") + index + QStringLiteral(" NOT.FOUND.NOOP");
    } else if (!document->isPdf) {
        found.refusal = QStringLiteral("|DOC ") + index + QStringLiteral(" NO.PDF");
    } else if (!document->vistraHandle->controller || document->vistraHandle->controller->currentPage() < 1) {
        found.refusal = QStringLiteral("|CONTROLLER.NULL.NOOP");
    } else {
        found.document = document;
        found.controller = document->vistraHandle->controller;
    }
    return found;
}

// The viewer's zoom set to the table's current step, keeping the document point at the centre of the view.
void zoomToStep(const Logger& logger, const char* tag, PdfViewerController& controller) {
    const ProcessConf& conf = SignerBean::instance().processConf;
    // The centre is read before the zoom changes, because it is the point handed to setZoom to
    // stay in place. The step itself is not moved here: a caller that wants another zoom changes
    // processConf first, as onZoomDocument does.
    const QPointF centre = controller.centerPosition();
    VLOG_FINE(logger, QStringLiteral("%1 %2 %3 %4")
                          .arg(QString::fromLatin1(tag))
                          .arg(conf.zoom())
                          .arg(centre.x())
                          .arg(centre.y()));
    controller.setZoom(conf.zoom(), centre);
}

// The user's Downloads folder, made when missing.
QString downloadsFolder() {
    // Qt returns an empty text when the platform has no such location; without this check the copy
    // would be aimed at a relative path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) throw std::runtime_error("No Downloads folder");
    // mkpath also succeeds when the folder is already there, so this throws only when the folder
    // is missing and cannot be created.
    if (!QDir().mkpath(folder)) throw std::runtime_error("The Downloads folder cannot be made");
    return folder;
}

// An absent value is traced as "null", which keeps it apart from a value that is present but
// empty.
QString valueText(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

}  // namespace

// Runs the page's start in order: reset, page poller, case documents, fields, documents' chain.
// The chain is started but not awaited, so this handler can end while documents are still being
// prepared; the busy overlay set here is then ended by doUploading, or by the catch below when a
// step fails.
QCoro::Task<> SignerBloc::onPageInitialize(std::shared_ptr<const OnPageInitialize>) {
    // The loading chain runs this handler directly rather than through an event: the controller is kept
    // alive here until the handler ends.
    const std::shared_ptr<SignerBloc> keep = std::static_pointer_cast<SignerBloc>(shared_from_this());
    TraceEvent trace(QStringLiteral("BLC.SGN.INIT.PAGE.START"));
    logger().info(trace.toString() + QStringLiteral("..."));
    MultidocService& multidoc = MultidocService::instance();
    // One step at a time; a failure reports the step it stopped at as its sub-code: 5 the page's start,
    // 3 the case's documents, 4 their fields, 1 the documents' chain, 2 the page's end.
    int step = 5;
    try {
        co_await multidoc.reset();
        // The controller can be closed during a wait, so this is asked again after the reset and
        // after the documents arrive; a closed one starts no poller and no chain.
        if (isClosed()) co_return;
        // The old poller is dropped first: in a plain assignment the right side is evaluated
        // before the old value goes, so two pollers would exist for a moment.
        pageSubscription.reset();
        // The callback holds the controller weakly, so a running poller does not keep it alive,
        // and a reading that comes after its end is ignored. The other pollers in these handlers
        // follow the same pattern.
        pageSubscription = multidoc.streamInitPage.check([weak = weakSelf()](PageStateType status) {
            if (auto bloc = weak.lock()) bloc->add<OnPageInitializing>(status);
        });
        trace.append("|STREAM");
        board().pageStatus = PageStateType::initializing;
        board().pageWaiting = PageWaitingType::waiting;
        // Launched beside this handler and not awaited, so the documents are requested while it
        // runs.
        launch(multidoc.loading(), logger(), QStringLiteral("BLC.SGN.INIT.PAGE.LOADING"));
        multidoc.streamUploading.init(StackService::instance().numActiveDoc());
        trace.append("|INIT");

        // The case's documents, then their fields, then the documents' chain.
        step = 3;
        auto call = ProcessService::instance().getDocuments();
        const int count = co_await std::move(call);
        if (isClosed()) co_return;
        step = 4;
        trace.append(QStringLiteral("|DOCS:") + QString::number(count));
        // Only a std::exception is absorbed here. Anything else thrown goes to the outer handler
        // and is reported as step 4.
        try {
            co_await multidoc.setTodoFields();
        } catch (const std::exception& e) {
            // Traced by the service; the page goes on.
            VLOG_FINE(logger(),
                      QStringLiteral("BLC.SGN.INIT.PAGE.TODO.FIELDS ") + QString::fromUtf8(e.what()));
        }
        // At page start all the documents fetched count as added; after an upload doDocUpload
        // stores just the number picked. Either way the count is stored before initialiseDocuments
        // starts the chain.
        StackService::instance().lastAddedCount = count;
        step = 1;
        initialiseDocuments();
        step = 2;
        // Set once the chain has been started, not once it has finished. A later failure in the
        // chain does not come back here: it reaches the page through streamUploading and
        // doUploading.
        board().pageStatus = PageStateType::initialized;
        trace.append("|FINISH.OK");
        trace.traceCall(logger());
    } catch (...) {
        // Comes before the error and the page status are touched, so that a cancellation passed on
        // here leaves both as they were.
        passOnCancellation();
        // A failed start ends the page's wait too: the page shows the error, not a busy overlay.
        recordDocumentError(std::current_exception(), QString::number(step));
        board().pageStatus = PageStateType::failure;
        board().pageWaiting = PageWaitingType::none;
        // Step 5 traces the failure's text, the later steps just their number: a failed
        // getDocuments ends the line with "|FINISH.ERROR.3", and unless the platform gave its own
        // code the page gets "A.DOCUMENT" with "3".
        trace.append(step == 5 ? QStringLiteral("|EXC.EXC: ") + errorText(std::current_exception())
                               : QStringLiteral("|FINISH.ERROR.") + QString::number(step));
        trace.traceCall(logger());
    }
}

// Turns each reading of the page poller into a state. The two final readings drop the subscription
// before they emit, so the poller ends with the page's start; "initializing" keeps it and emits
// the loading state again each time it is read.
QCoro::Task<> SignerBloc::onPageInitializing(std::shared_ptr<const OnPageInitializing> event) {
    try {
        switch (event->status) {
            case PageStateType::initializing:
                emitNew<DocUpoadingState>();
                break;
            case PageStateType::initialized:
                pageSubscription.reset();
                emitNew<PageInitializedState>();
                break;
            case PageStateType::failure:
                pageSubscription.reset();
                emitNew<PageFailedState>();
                break;
            case PageStateType::none:
                break;
        }
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

// Changes the page status on the board and nothing else: it emits no state, records no error code
// and leaves pageWaiting as it was.
QCoro::Task<> SignerBloc::onErrorPageInitialize(std::shared_ptr<const OnErrorPageInitialize>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.INIT.PAGE.ERROR.START"));
    logger().info(trace.toString() + QStringLiteral("..."));
    board().pageStatus = PageStateType::failure;
    trace.append("|FINISH.OK");
    trace.traceCall(logger());
    co_return;
}

// Shared by the page's start and by an upload. It returns as soon as the chain is launched; the
// outcome travels through streamUploading, whose poller adds a DoUploadingEvent for each reading.
// Callers set pageWaiting beforehand, and doUploading clears it.
void SignerBloc::initialiseDocuments() {
    MultidocService& multidoc = MultidocService::instance();
    // The record is set up before the poller and the chain start, so neither meets the values of
    // an earlier load. The count covers the whole stack, not just the documents added last.
    multidoc.streamUploading.init(StackService::instance().numActiveDoc());
    loadingSubscription.reset();
    loadingSubscription = multidoc.streamUploading.check([weak = weakSelf()](UploadingStateType status) {
        if (auto bloc = weak.lock()) bloc->add<DoUploadingEvent>(status);
    });
    VLOG_FINE(logger(), QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE.STREAM"));
    // The controller is passed as a parameter and nothing is captured: parameters are copied into
    // the coroutine's frame, while captures would live in this local lambda, which is gone when
    // the function returns and the chain is still running.
    auto chain = [](std::shared_ptr<SignerBloc> self) -> QCoro::Task<> {
        MultidocService& documents = MultidocService::instance();
        try {
            // Analysis, viewers and the rendering wait, the document to show first.
            co_await documents.prepareDocuments();
            VLOG_FINE(self->logger(), QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE.ANALYZED"));
            VLOG_FINE(self->logger(), QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE.RENDERED"));
        } catch (const std::exception& e) {
            // The loading poller reads failed and ends the wait; the page shows the recorded error.
            TraceEvent trace(QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE"));
            traceFailure(trace, self->logger(), e);
            trace.traceCall(self->logger());
            // Nobody awaits the chain, so a failure has to be left in the record for the poller to
            // find; without this line the overlay would wait for an end that is not coming.
            documents.streamUploading.status = UploadingStateType::failed;
            // Sub-code 6 stands for a failed preparation of the documents, apart from the 1 to 5
            // that onPageInitialize reports for its own steps.
            SignerBean::instance().setError(QStringLiteral("A.DOCUMENT"), QStringLiteral("6"));
        }
    };
    // The strong pointer handed over keeps the controller alive until the chain ends, even if the
    // page lets go of it earlier.
    launch(chain(std::static_pointer_cast<SignerBloc>(shared_from_this())), logger(),
           QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE"));
}

// Works from two sources: the event carries the status as it was when queued, the record the
// status as it is now. The record can have moved on in between, so it decides whether the load has
// ended and whether it failed.
QCoro::Task<> SignerBloc::doUploading(std::shared_ptr<const DoUploadingEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.UPLOAD.DOING ") + valueName(event->status));
    try {
        StreamUploading& record = MultidocService::instance().streamUploading;
        // Clamped, then cut to two significant digits for the trace: 0.4567 is written as 0.46,
        // and a reading of 1.2 as 1.
        const QString percent = QString::number(std::clamp(record.percent, 0.0, 1.0), 'g', 2);
        // An event that still says waiting ends the load when the record is already completed or
        // failed, which saves one more round of the poller.
        const bool ended = record.status == UploadingStateType::completed ||
                           record.status == UploadingStateType::failed ||
                           event->status == UploadingStateType::completed;
        if (ended) {
            // Cleared before the state is emitted, and for a failed load as well, so that the page
            // drawn for either outcome is no longer covered.
            board().pageWaiting = PageWaitingType::none;
            std::shared_ptr<const SignerState> state;
            if (record.status == UploadingStateType::failed)
                state = std::make_shared<const LoadingFailedState>();
            else
                state = std::make_shared<const LoadedState>();
            // The failed rendering wait records its error for the page when nothing did before.
            if (record.status == UploadingStateType::failed && SignerBean::instance().errorCode.isEmpty())
                SignerBean::instance().setError(QStringLiteral("A.DOCUMENT"), QStringLiteral("6"));
            // The wait selects the document it waits for; the page shows what this state finds selected,
            // so the document to show first is selected now, not one poll later when the wait notices.
            StackService::instance().selectByIndex(MultidocService::instance().documentToShow());
            emitState(state);
            trace.append(QStringLiteral("|") + valueName(state->actionStatus) + QStringLiteral("|") +
                         valueName(record.status) + QStringLiteral("|") + percent +
                         QStringLiteral("|COMPLETED"));
            loadingSubscription.reset();
        } else if (event->status == UploadingStateType::waiting) {
            // Emitted again on each waiting reading, so the page is redrawn as the load advances.
            // Other statuses that do not end the load emit nothing and are just traced.
            auto state = std::make_shared<const DocUpoadingState>();
            emitState(state);
            trace.append(QStringLiteral("|") + valueName(state->actionStatus) + QStringLiteral("|") +
                         valueName(record.status) + QStringLiteral("|") + percent);
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

// Runs one upload: clear what the last one left, start the choosing poller, wait for the picker,
// then hand the new documents to initialiseDocuments. The busy overlay is set only after files
// were picked, so a cancelled choice has none to take down.
QCoro::Task<> SignerBloc::doDocUpload(std::shared_ptr<const DoDocUploadEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.UPLOAD.START"));
    StackService& stack = StackService::instance();
    UploadService& upload = UploadService::instance();
    MultidocService& multidoc = MultidocService::instance();
    try {
        // Cleared before the picker opens, so that a cancelled upload leaves a count of 0 and not
        // the number from the upload before.
        stack.lastAddedCount = 0;
        stack.firstSignedKey.clear();
        // A failed save before this upload is not this upload's failure.
        multidoc.streamSigning.reset();
        choosingSubscription.reset();
        choosingSubscription = multidoc.streamChoosing.check([weak = weakSelf()](ChoosingStatusType status) {
            if (auto bloc = weak.lock()) bloc->add<OnDocChoosingEvent>(status);
        });
        trace.append("|STREAM");
        emitNew<DocChoosingState>();
        trace.append("|PICK");
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
        trace.traceCall(logger());
        co_return;
    }
    // A failure of the picker is kept here and rethrown inside the next try, so that it and any
    // failure of the later steps end in the same handler, which completes the upload and drops the
    // choosing poller.
    std::exception_ptr failure;
    int added = 0;
    try {
        added = co_await upload.pickFile();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (failure) std::rethrow_exception(failure);
        trace.append("|PICKED");
        if (isClosed()) co_return;
        // A count of zero or less means nothing was picked: the poller goes, the upload is closed,
        // and the stack's documents are not prepared again.
        if (added <= 0) {
            choosingSubscription.reset();
            trace.append("|CANCEL");
            trace.traceCall(logger());
            upload.uploadCompleted();
            co_return;
        }
        trace.append(QStringLiteral("|LOADED:") + QString::number(added));
        board().pageWaiting = PageWaitingType::waiting;
        // Stored before initialiseDocuments, whose chain starts from the stack as it stands at
        // that moment.
        stack.lastAddedCount = added;
        upload.uploadCompleted();
        choosingSubscription.reset();
        initialiseDocuments();
        trace.append("|DOCS.INITZED");
        trace.traceCall(logger());
        upload.uploadCompleted();
    } catch (const std::exception& e) {
        upload.uploadCompleted();
        choosingSubscription.reset();
        traceFailure(trace, logger(), e);
        trace.traceCall(logger());
    }
}

// While the picker is open each reading emits the choosing state again; once it is completed the
// handler shows the uploaded state after a short pause. Other readings leave just a trace line.
QCoro::Task<> SignerBloc::onDocChoosing(std::shared_ptr<const OnDocChoosingEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.UPLOAD.CHOOSING: "));
    try {
        if (event->status == ChoosingStatusType::selecting) {
            auto state = std::make_shared<const DocChoosingState>();
            emitState(state);
            trace.append(QStringLiteral("| ") + QString::number(state->stamp) + QStringLiteral("|") +
                         valueName(state->actionStatus) + QStringLiteral("|") + valueName(event->status));
        } else if (event->status == ChoosingStatusType::completed) {
            // Dropped before the pause, not after it: a poller still running would go on reading
            // "completed" during those 200 ms and queue this branch again.
            choosingSubscription.reset();
            auto pause = Clock::instance().sleep(200ms);
            co_await std::move(pause);
            if (isClosed()) co_return;
            auto state = std::make_shared<const DocUploadedState>();
            emitState(state);
            trace.append(QStringLiteral("|COMPLETED|") + QString::number(state->stamp) + QStringLiteral("|") +
                         valueName(state->actionStatus) + QStringLiteral("|") + valueName(event->status));
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

// Emits a fresh uploaded state and touches neither the board nor the stack; the trace notes the
// thumbnails' status which that state carries.
QCoro::Task<> SignerBloc::doneDocUploaded(std::shared_ptr<const DoneDocUploadedEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.UPLOAD.DONE: "));
    try {
        auto state = std::make_shared<const DocUploadedState>();
        emitState(state);
        trace.append(QStringLiteral("ModalStateType.") + valueName(state->thumbnailsStatus));
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, false);
    }
    trace.traceCall(logger());
    co_return;
}

// Shows a document at a given page. Another document is selected first, under the overlay and with
// a 300 ms pause; the one already selected goes straight to the page. The page and zoom are set in
// a step left with the viewer, so they may come after this handler has ended.
QCoro::Task<> SignerBloc::onSelectDocument(std::shared_ptr<const OnDocSelectEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.DOC.SELECT: ") + event->docKey + QStringLiteral("|") +
                     QString::number(event->page));
    StackService& stack = StackService::instance();
    try {
        VelmoraDocument* document = stack.getByKey(event->docKey);
        if (!document || !document->vistraHandle) {
            trace.append(document ? "|NO.HANDLE.NOOP" : "|NOOP");
            trace.traceCall(logger());
            co_return;
        }
        // The key is copied because the raw pointer may not outlive the wait below; afterwards the
        // document is looked up again by this key.
        const QString key = document->key;
        if (stack.selectedKey != key) {
            board().pageWaiting = PageWaitingType::waiting;
            auto waiting = std::make_shared<const DocUpoadingState>();
            emitState(waiting);
            stack.selectByIndex(document->index);
            auto pause = Clock::instance().sleep(300ms);
            co_await std::move(pause);
            if (isClosed()) co_return;
            trace.append(stampAndAction(*waiting));
            board().pageWaiting = PageWaitingType::none;
            emitNew<DocUpoadingState>();
            // The stack may have changed during the wait.
            document = stack.getByKey(key);
            if (!document || !document->vistraHandle) {
                trace.append("|NOOP");
                trace.traceCall(logger());
                co_return;
            }
        }
        const std::shared_ptr<PdfViewerController> controller = document->vistraHandle->controller;
        if (!controller) {
            // A document that is not a PDF passes both branches: it is selected and shown, but has
            // no page to go to.
            trace.append("|PDF.CONTROLLER.NULL");
        } else if (document->isPdf) {
            const int page = event->page;
            std::weak_ptr<SignerBloc> weak = weakSelf();
            // The step is kept by the viewer until its document loads: it holds the viewer weakly.
            std::weak_ptr<PdfViewerController> viewer = controller;
            // Everything is captured by value, since the step can run when this handler's frame
            // and its event are gone. It does nothing if the controller or the viewer has ended by
            // then.
            controller->runWhenLoaded([weak, viewer, key, page](const PdfDocumentInfo&) {
                auto self = weak.lock();
                auto controller = viewer.lock();
                if (!self || self->isClosed() || !controller) return;
                controller->goToPage(page, PdfPageAnchor::top);
                // Looked up again by key, not captured: the document may have left the stack
                // before the viewer loaded, and then only the viewer's page is set.
                if (VelmoraDocument* shown = StackService::instance().getByKey(key))
                    shown->setPageSelected(page);
                // Comes after the jump, because zoomToStep holds the centre of the view as it
                // finds it: called earlier, it would hold a point of the page being left.
                zoomToStep(self->logger(), "SET.ZOOM.1", *controller);
                auto state = std::make_shared<const DocUploadedState>();
                self->emitState(state);
                TraceEvent shownTrace(QStringLiteral("BLC.SGN.DOC.SELECT: ") + key + QStringLiteral("|") +
                                      QString::number(page));
                shownTrace.append(stampAndAction(*state));
                shownTrace.traceCall(self->logger());
            });
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

// Moves to the nearest PDF before or after the selected document. Only the sign of the step
// counts: with PDFs at 1, 2 and 4, a step of +1 or +3 from 2 both lead to 4, since 3 is passed
// over. There is no wrap at either end.
QCoro::Task<> SignerBloc::onJumpDocument(std::shared_ptr<const OnDocJumpEvent> event) {
    StackService& stack = StackService::instance();
    try {
        const int from = stack.selectedIndex;
        // Index 0 is neither a starting point nor a target: the jump needs a selection of 1 or
        // more, and the backward search below stops at 1.
        if (stack.isEmpty() || from < 1 || event->step == 0) co_return;
        int target = -1;
        if (event->step > 0) {
            for (int i = from + 1; i < stack.numActiveDoc() && target < 0; ++i)
                if (const VelmoraDocument* d = stack.get(i); d && d->isPdf) target = i;
        } else {
            for (int i = from - 1; i >= 1 && target < 0; --i)
                if (const VelmoraDocument* d = stack.get(i); d && d->isPdf) target = i;
        }
        if (target < 0) co_return;
        // Not null here, as the search accepted the index only after finding a document there; its
        // handle has not been checked yet.
        VelmoraDocument* document = stack.get(target);
        if (!document->vistraHandle) co_return;
        const QString key = document->key;
        board().pageWaiting = PageWaitingType::waiting;
        emitNew<DocUploadedState>();
        stack.selectByIndex(target);
        emitNew<DocUpoadingState>();
        auto pause = Clock::instance().sleep(300ms);
        co_await std::move(pause);
        if (isClosed()) co_return;
        document = stack.getByKey(key);
        if (!document || !document->vistraHandle || !document->vistraHandle->controller) {
            // Nothing more to show; the wait ends all the same.
            board().pageWaiting = PageWaitingType::none;
            emitNew<DocUploadedState>();
            co_return;
        }
        // The zoom step is kept once in processConf and not per document, so the viewer now shown
        // is brought to the step chosen in the one before.
        zoomToStep(logger(), "SET.ZOOM.2", *document->vistraHandle->controller);
        board().pageWaiting = PageWaitingType::none;
        emitNew<DocUploadedState>();
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SignerBloc::onJumpPage(std::shared_ptr<const OnPageJumpEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.PAGE.JUMP: ") + QString::number(event->step));
    try {
        // A step of 0 is refused without looking up a viewer. The lookup is used up before the
        // handler can suspend, so its borrowed document pointer stays valid to the end.
        const ViewerLookup viewer =
            event->step == 0 ? ViewerLookup{nullptr, nullptr, QStringLiteral("|NOOP")} : selectedViewer();
        if (!viewer.controller) {
            trace.append(viewer.refusal);
        } else {
            PdfViewerController& controller = *viewer.controller;
            const int current = controller.currentPage();
            const int count = controller.pageCount();
            trace.append(QStringLiteral("|CURR.INDEX:%1:%2").arg(current).arg(count));
            // The target stays within the pages: in a document of 10, a step of 3 from page 9
            // gives 10, and -5 from page 2 gives 1. The inner max keeps the upper bound at 1 or
            // more when the count is 0, because std::clamp is undefined with a lower bound above
            // the upper.
            const int target = std::clamp(current + event->step, 1, std::max(1, count));
            const QString toView = QStringLiteral("|TO.VIEW %1 --> %2").arg(current).arg(target);
            trace.append(toView);
            if (target == current) {
                trace.append("|SAME.PAGE");
            } else {
                trace.append(toView);
                controller.goToPage(target, PdfPageAnchor::top);
                // The page is noted on the document as well as shown in the viewer, as
                // onSelectDocument does, so the two agree.
                viewer.document->setPageSelected(target);
            }
            // Emitted for an unchanged page too, so a jump at the first or last page still
            // refreshes the view.
            emitNew<DocUploadedState>();
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::onZoomDocument(std::shared_ptr<const OnDocZoomEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.DOC.ZOOM: ") +
                     (event->zoomIn ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        const ViewerLookup viewer = selectedViewer();
        if (!viewer.controller) {
            trace.append(viewer.refusal);
        } else {
            // Taken out before the weak pointer below is declared: from there on the name viewer
            // means that pointer and hides the lookup.
            const std::shared_ptr<PdfViewerController> controller = viewer.controller;
            std::weak_ptr<SignerBloc> weak = weakSelf();
            const bool zoomIn = event->zoomIn;
            std::weak_ptr<PdfViewerController> viewer = controller;
            // The step's one trace line is written where the step is taken, once the viewer holds its
            // document: with the zoom moved, or without it at either end of the table.
            controller->runWhenLoaded([weak, viewer, zoomIn, started = trace](const PdfDocumentInfo&) {
                auto self = weak.lock();
                auto controller = viewer.lock();
                if (!self || self->isClosed() || !controller) return;
                ProcessConf& conf = SignerBean::instance().processConf;
                const double before = controller->zoom();
                // The captured trace is const inside this lambda, so the step appends to a copy.
                TraceEvent step = started;
                // The table's step moves first and the viewer follows it. When setZoom reports no
                // move, the viewer is left alone and the trace goes out without a zoom part.
                if (conf.setZoom(zoomIn)) {
                    zoomToStep(self->logger(), "SET.ZOOM.3", *controller);
                    step.append(QStringLiteral("|ZOOM :%1 --> %2").arg(before).arg(conf.zoom()));
                }
                step.traceCall(self->logger());
            });
            // Leaves without tracing, because the line is written by the step above; falling
            // through would write it twice.
            co_return;
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

// Saves a copy of the selected document and reports the outcome through StoreService: a path with
// an empty error on success, an empty path with the error's text on failure. Both are followed by
// a state, so the page can show either one.
QCoro::Task<> SignerBloc::doDocDownload(std::shared_ptr<const DoDocDownloadEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.DOC.DOWNLOAD: ") + valueText(event->value) +
                     QStringLiteral("|"));
    try {
        const StackService& stack = StackService::instance();
        std::shared_ptr<VelmoraDocument> document;
        // The list is searched for the shared pointer itself, where getByKey would give a raw one:
        // the document must outlive the wait below even if it leaves the stack.
        for (const auto& d : stack.documents)
            if (d->key == stack.selectedKey) document = d;
        if (!document) {
            trace.append("|NOOP");
        } else {
            // Kept in a local to the end of the branch, so the hold lasts until the bytes have
            // been written.
            const VelmoraDocument::ContentHold hold = co_await document->holdContent();
            // The platform's name is only a name: it stays inside Downloads, and a file there is never
            // replaced (the copy takes the first free "-<n>" name).
            const QString target = pathInFolder(downloadsFolder(), document->fileName);
            const QString written =
                signed_files::writeUnderFreeName(target, document->bytes.value_or(QByteArray()));
            // Traces the file name alone, without the folder path. The name comes from what was
            // written, which can differ from the document's own when that was taken.
            trace.append(QStringLiteral("|SAVED:") + QFileInfo(written).fileName());
            // The signer is told where the copy went.
            StoreService::instance().noteDownloadCopy(written, QString());
            emitNew<ComponetState>();
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
        StoreService::instance().noteDownloadCopy(QString(), QString::fromUtf8(e.what()));
        emitNew<ComponetState>();
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::doDocEmailDown(std::shared_ptr<const DoDocEmailDownEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.DOC.EMAIL: ") + valueText(event->value) + QStringLiteral("|"));
    try {
        const StackService& stack = StackService::instance();
        if (!stack.getByKey(stack.selectedKey)) {
            trace.append("|NOOP");
        } else {
            const QString name =
                QStringLiteral("email_") +
                Clock::instance().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                QStringLiteral(".eml");
            signed_files::writeUnderFreeName(pathInFolder(downloadsFolder(), name), QByteArray());
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::doDocEmailSend(std::shared_ptr<const DoDocEmailSendEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.DOC.EMAIL: ") + valueText(event->value) + QStringLiteral("|"));
    trace.traceCall(logger());
    co_return;
}

}  // namespace velmora::process
