// The completion handlers of the process signing controller: the check of the mandatory fields and the
// sending of the one-time code, a new code and a voice call, the confirmation that runs the completion
// under the completion poller, the poller's readings, the reload of the signed documents, the closing
// of the dialog and the return to the calling system. The board's completion status is the only
// hand-over between the confirmation and the poller. Beside them, the demonstration sign-in with a
// digital identity.
#include <QUrl>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "clients/process_platform/calvix_config.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/logging/trace_event.h"
#include "core/platform/browser_opener.h"
#include "core/utils/clock.h"
#include "core/utils/coded_exception.h"
#include "model/signer/process/otp_field_clearer.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_steps.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process/services/process_service.h"
#include "process/services/signer_service.h"

namespace velmora::process {
namespace {

// A pause on the program clock (a fake clock in tests).
QCoro::Task<> pause(int ms) {
    auto call = Clock::instance().sleep(std::chrono::milliseconds(ms));
    co_await std::move(call);
}

// The code of a failure as the dialog's failure row shows it.
void recordFailure(const std::exception& e) {
    SignerSession& session = SignerBean::instance().session;
    session.success = false;
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        session.callback(coded->code(), coded->message());
    else
        session.callback(QStringLiteral("EXC.ERROR.03"), QString::fromUtf8(e.what()));
}

// A document the last run signed is not shown signed yet (the run leaves it to be analysed and shown
// again).
bool signedNotShown() {
    for (const auto& document : StackService::instance().documents)
        if (document->index > 0 && !document->isAnalyzed) return true;
    return false;
}

// The typed password and code leave memory (the run clears its own at its end).
void clearTyped() {
    SignerBean& signer = SignerBean::instance();
    signer.submission.password.clear();
    signer.submission.otp.clear();
    signer.password.clear();
    signer.signaturePassword.clear();
    signer.signatureToken.clear();
    if (OtpFieldClearer* clearer = OtpFieldClearer::installed())
        clearer->clearField(QStringLiteral("otpField"));
}

// The demonstration sign request for a digital identity: client and customer codes from the launch's
// tenant and brand, the platform's callback address, the launch parameters as Base64 of a JSON object of
// texts, and a fresh client id.
SPIDSignRequestRequest spidDemoRequest(const QString& platform) {
    const EngagedParameters& launch = AppEngine::instance().engagedParameters();
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [key, value] : launch.params) params[key.toStdString()] = value.toStdString();
    SPIDSignRequestRequest request;
    request.clientCode = launch.tenant().trimmed().toUpper();
    request.customerCode = launch.brand().trimmed().toUpper();
    request.identType = QStringLiteral("SPID");
    request.spidProvider = QStringLiteral("DEMO");
    request.callbackUri = platform + QStringLiteral("/spidsign/authorize");
    request.redirectUri = launch.redirectUri();
    request.clientUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.clientEmail = SignerBean::instance().email;
    request.paramsB64 = QString::fromLatin1(QByteArray::fromStdString(params.dump()).toBase64());
    return request;
}

}  // namespace

QCoro::Task<> SignerBloc::doBackShow(std::shared_ptr<const DoBack>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.BACK.DO "));
    try {
        const SignerBean& signer = SignerBean::instance();
        // The success address tells the calling system the case is done: only a case the platform holds
        // completed by this signer returns through it. One left open (documents left unsigned, a return
        // owed, nothing signed yet) returns through the failure address.
        const bool completed = MultidocService::instance().caseCompleted();
        trace.append(completed ? QStringLiteral("|SUCCESS") : QStringLiteral("|FAILURE"));
        const QString address = completed ? signer.successAddress() : signer.failureAddress();
        if (!address.isEmpty()) {
            const QUrl url(address, QUrl::TolerantMode);
            if (BrowserOpener::isOpenable(url) && BrowserOpener::instance().open(url)) {
                trace.append(QStringLiteral("|OPENED"));
            } else {
                VLOG_FINE(logger(), QStringLiteral("Impossibile andare al sistema chiamante"));
                trace.append(QStringLiteral("|NOT.OPENABLE"));
            }
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, false);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::doRevert(std::shared_ptr<const DoRevert>) {
    return traceOnly(QStringLiteral("BLC.SGN.REVERT.DO "));
}

QCoro::Task<> SignerBloc::doComplete(std::shared_ptr<const DoComplete>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.COMPLETE.DO "));
    // One check at a time, and none while a run goes on: a second press of "Completa" (or its key) while
    // the documents are being checked starts nothing.
    if (MultidocService::instance().isCompleting() || _checking) {
        trace.append(QStringLiteral("|BUSY"));
        trace.traceCall(logger());
        co_return;
    }
    auto self = shared_from_this();
    _checking = true;
    struct Checked {
        bool& flag;
        ~Checked() { flag = false; }
    } checked{_checking};
    SignerBean& signer = SignerBean::instance();
    try {
        signer.token.type.clear();
        board().completeStatus = CompleteStatusType::analyzing;
        emitNew<CompleteAnalyzingState>();
        trace.append(QStringLiteral("|2"));
        // One turn of the event loop: the analysing state is drawn before the analysis.
        auto call = pause(0);
        co_await std::move(call);
        FieldService& fields = FieldService::instance();
        const int confirmed = fields.analyzeFieldToComplete();
        const int toSign = fields.numToSign();
        const int docs = fields.numDocSigning();
        trace.append(QLatin1Char('|') + QString::number(docs) + QLatin1Char('|') + QString::number(toSign) +
                     QLatin1Char('|') + QString::number(confirmed) + QLatin1Char('|') +
                     QString::number(signer.session.mandatoryOpen.size()));
        MultidocService& service = MultidocService::instance();
        if (signer.session.mandatoryOpen.isEmpty()) {
            // Each PDF's updates are judged before a code is sent: the PDFs refused are named in the dialog
            // and left out of the run.
            // Each document checked is shown as it starts (unless the dialog was closed meanwhile).
            auto checking = service.refuseDocuments([this] {
                if (board().completeStatus == CompleteStatusType::analyzing)
                    emitNew<CompleteAnalyzingState>();
            });
            co_await std::move(checking);
            // Cancelled (or the window closed) during the check: the dialog is gone and no code is sent.
            if (service.checkStopped() || board().completeStatus != CompleteStatusType::analyzing) {
                trace.append(QStringLiteral("|STOPPED"));
                trace.traceCall(logger());
                co_return;
            }
            for (const RefusedDocuments::Document& document : service.refusedDocuments)
                trace.append(QStringLiteral("|REFUSED.DOCUMENT|") + document.name + QLatin1Char('|') +
                             document.refusal.cause);
        }
        const MultidocService::RunNeeds needs = service.nextRunNeeds();
        if (!signer.session.mandatoryOpen.isEmpty()) {
            board().completeStatus = CompleteStatusType::notprocessable;
            emitNew<CompleteNotProcessableState>();
        } else if (needs.onlyReturns()) {
            // Everything is signed and only its return is owed: no code is sent, none is asked for.
            trace.append(QStringLiteral("|RETURN.ONLY"));
            board().completeStatus = CompleteStatusType::analyzed;
            emitNew<CompleteAnalyzedState>();
        } else if (!needs.signs && !service.refusedDocuments.isEmpty()) {
            // Every PDF the run would sign is refused: no code is sent, and the dialog says why.
            signer.session.success = false;
            signer.session.callback(QString::fromLatin1(PAdESUpdateCheck::kRefused),
                                    service.refusedDocuments.logText());
            board().completeStatus = CompleteStatusType::notprocessable;
            emitNew<CompleteNotProcessableState>();
        } else {
            signer.session.prepareOpenSession(docs - int(service.refusedDocuments.size()));
            auto call = ProcessService::instance().sendOtp();
            const QString code = co_await std::move(call);
            if (!code.isEmpty()) {
                signer.session.success = false;
                signer.session.callback(code, QString());
                board().completeStatus = CompleteStatusType::notprocessable;
                emitNew<CompleteNotProcessableState>();
            } else {
                board().completeStatus = CompleteStatusType::analyzed;
                emitNew<CompleteAnalyzedState>();
            }
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, true);
        // The dialog shows the failure row instead of staying disabled and silent.
        recordFailure(e);
        board().completeStatus = CompleteStatusType::notprocessable;
        emitNew<CompleteNotProcessableState>();
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::doCallOTP(std::shared_ptr<const CallOtpEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.CALL.OTP.DO "));
    auto self = shared_from_this();
    // A call speaks the code pending; with none (not sent yet, expired, dropped or used up) there is
    // nothing to call about.
    if (!SignerBean::instance().session.isOtpPending()) {
        trace.append(QStringLiteral("|NO.CODE"));
        trace.traceCall(logger());
        co_return;
    }
    try {
        auto call = ProcessService::instance().callOtp();
        co_await std::move(call);
        SignerBean::instance().session.setCallTime();
        emitNew<CompleteAnalyzedState>();
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, true);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::doNewOTP(std::shared_ptr<const NewOtpEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.SEND.NEW.OTP.DO "));
    auto self = shared_from_this();
    try {
        auto call = ProcessService::instance().sendOtp();
        co_await std::move(call);
        emitNew<CompleteAnalyzedState>();
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, true);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::runCompletion() {
    return MultidocService::instance().executeComplete();
}

QCoro::Task<> SignerBloc::doConfirmComplete(std::shared_ptr<const DoConfirmComplete>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.COMPLETE.CONFIRM "));
    MultidocService& service = MultidocService::instance();
    // One run at a time: a double press, Enter, or confirming again after a cancel during a run.
    if (service.isCompleting()) {
        trace.append(QStringLiteral("|BUSY"));
        trace.traceCall(logger());
        co_return;
    }
    // A run that signs never starts without the code and password typed whole: nothing is sent empty.
    if (!service.nextRunNeeds().onlyReturns() && !SignerBean::instance().completionCredentialsReady()) {
        trace.append(QStringLiteral("|NO.CODE"));
        trace.traceCall(logger());
        co_return;
    }
    auto self = shared_from_this();
    SignerSession& session = SignerBean::instance().session;
    try {
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.1"));
        emitNew<CompleteProcessingState>();
        _processingShown = -1;
        _transferShown = -1;
        completingSubscription.reset();
        completingSubscription =
            service.streamCompleting.check([weak = weakSelf()](CompleteStatusType status) {
                if (auto bloc = weak.lock()) bloc->add<OnProcessingComplete>(status);
            });
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.2"));
        board().completeStatus = CompleteStatusType::processing;
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.3"));
        trace.append(QStringLiteral("|2"));
        co_await runCompletion();
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.4"));
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.5"));
        board().completeStatus = session.success ? CompleteStatusType::signed_ : CompleteStatusType::failure;
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.1"));
    } catch (const std::exception& e) {
        // A failure that escaped the run ends it as failed instead of leaving it processing.
        traceFailure(trace, logger(), e, true);
        recordFailure(e);
        clearTyped();
        board().completeStatus = CompleteStatusType::failure;
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::doCancelComplete(std::shared_ptr<const DoCancelComplete>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.COMPLETE.CANCEL "));
    auto self = shared_from_this();
    // A check of the documents under way is given up at once: the person is back before "Completa".
    if (_checking) {
        MultidocService::instance().stopCheck();
        trace.append(QStringLiteral("|CHECK.STOPPED"));
    }
    try {
        auto call = pause(100);
        co_await std::move(call);
        // A running run keeps what it uses and clears it itself when it ends.
        if (!MultidocService::instance().isCompleting()) clearTyped();
        board().completeStatus = CompleteStatusType::none;
        emitNew<CompleteCancelState>();
        trace.append(QStringLiteral("|2"));
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, true);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::onProcessingComplete(std::shared_ptr<const OnProcessingComplete> event) {
    if (event->status == CompleteStatusType::processing) {
        // The run has not moved since the last reading: nothing to write. When the bytes of a document or
        // the case going back moved (or stopped), that is shown, and not written either.
        const double percent = MultidocService::instance().streamCompleting.percent;
        const PlatformTransfer& transfer = board().transfer;
        const qint64 moving = transfer.stillMoving(Clock::instance().nowMs()) ? transfer.moved : -1;
        const bool stepped = percent != _processingShown;
        const bool moved = moving != _transferShown;
        _processingShown = percent;
        _transferShown = moving;
        if (!stepped) {
            if (moved) emitNew<CompleteProcessingState>();
            co_return;
        }
    }
    TraceEvent trace(QStringLiteral("BLC.SGN.COMPLETE.DOING: ") + valueName(event->status));
    try {
        switch (event->status) {
            case CompleteStatusType::processing:
                emitNew<CompleteProcessingState>();
                trace.append(QStringLiteral("|WAITING"));
                break;
            case CompleteStatusType::signed_:
                completingSubscription.reset();
                board().completeStatus = CompleteStatusType::signed_;
                board().pageWaiting = PageWaitingType::waiting;
                emitNew<CompleteSignedState>();
                reloadSignedDocuments();
                trace.append(QStringLiteral("|SIGNED.OK"));
                break;
            case CompleteStatusType::completed:
                completingSubscription.reset();
                board().completeStatus = CompleteStatusType::completed;
                board().pageWaiting = PageWaitingType::none;
                emitNew<CompleteCompletedState>();
                trace.append(QStringLiteral("|COMPLETED.OK"));
                break;
            case CompleteStatusType::failure:
                completingSubscription.reset();
                board().completeStatus = CompleteStatusType::failure;
                emitNew<CompleteFailureState>();
                trace.append(QStringLiteral("|FINISH.KO"));
                // Documents the run signed before it failed are shown as they are now: signed.
                if (signedNotShown()) {
                    board().pageWaiting = PageWaitingType::waiting;
                    reloadSignedDocuments(false);
                    trace.append(QStringLiteral("|RELOAD"));
                }
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, false);
    }
    trace.traceCall(logger());
    co_return;
}

void SignerBloc::reloadSignedDocuments(bool completes) {
    MultidocService& service = MultidocService::instance();
    service.streamUploading.init(StackService::instance().numActiveDoc());
    loadingSubscription.reset();
    loadingSubscription = service.streamUploading.check([weak = weakSelf()](UploadingStateType status) {
        if (auto bloc = weak.lock()) bloc->add<DoUploadingEvent>(status);
    });
    VLOG_FINE(logger(), QStringLiteral("BLC.SGN.RELOAD.DOCUMENTSSTREAM"));
    VLOG_FINE(logger(), QStringLiteral("BLC.SGN.RELOAD.INIT.PROCESS.PAGE.DOCUMENTS..."));
    auto chain = [](std::shared_ptr<SignerBloc> self, bool completes) -> QCoro::Task<> {
        MultidocService& documents = MultidocService::instance();
        try {
            // Analysis, viewers and the rendering wait, the document to show first.
            co_await documents.prepareDocuments();
            VLOG_FINE(self->logger(), QStringLiteral("BLC.SGN.RELOAD.INIT.PROCESS.PAGE.DOCUMENTS.LOADED"));
            VLOG_FINE(self->logger(), QStringLiteral("BLC.SGN.RELOAD.DOCUMENTS.RENDERED"));
            if (completes) board().completeStatus = CompleteStatusType::completed;
        } catch (const std::exception& e) {
            // As at page start: the loading poller reads failed and the page reports it.
            self->logger().severe(QStringLiteral("BLC.SGN.RELOAD.ERROR ") + QString::fromUtf8(e.what()));
            documents.streamUploading.status = UploadingStateType::failed;
            SignerBean::instance().setError(QStringLiteral("A.DOCUMENT"), QStringLiteral("6"));
        }
    };
    launch(chain(std::static_pointer_cast<SignerBloc>(shared_from_this()), completes), logger(),
           QStringLiteral("BLC.SGN.RELOAD"));
}

QCoro::Task<> SignerBloc::doSpidLogin(std::shared_ptr<const DoSPIDLogin>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.SPID.LOGIN "));
    try {
        // The identity provider's demonstration page lies beside the platform's callback.
        const QString platform = CalvixConfig::instance().calvixClientConfig().uri();
        SignerService& service = SignerService::instance();
        auto call = service.spidLogin(spidDemoRequest(platform));
        const SPIDSignRequestResponse answer = co_await std::move(call);
        if (answer.success) {
            trace.append(QStringLiteral("|OK"));
            auto opening = service.openSpidDemoLogin(platform + QStringLiteral("/spidsign/login"),
                                                     answer.authRequest, answer.signature);
            co_await std::move(opening);
        } else {
            // Without a request there is no page to open.
            trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
        }
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e, false);
    }
    trace.traceCall(logger());
}

}  // namespace velmora::process
