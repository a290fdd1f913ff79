// The process platform operations of the process back-end service.
#include "process/services/process_service.h"

#include <algorithm>

#include "clients/process_platform/calvix_client.h"
#include "core/logging/trace_event.h"
#include "core/logging/traced_call.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "core/utils/spare_buffer.h"
#include "core/utils/utils.h"
#include "model/documents/process/velmora_document.h"
#include "model/process_case/process_bean.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "process/documents/stack_service.h"
#include "process/services/board_transfer.h"
#include "process/services/platform_endpoint.h"

namespace velmora::process {

namespace {

// Carries out the signing process's calls to the platform, from fetching the case and its
// documents to sending them back. getProcess fills the signer bean with the case; getDocuments
// then reads that bean and puts the contents on the document stack; putDocuments and putProcess
// send results under the bean's process token. Failures reach callers in different ways: the
// loading and token methods throw coded exceptions, the put methods return the error code, sendOtp
// does either, and the read methods return no value when the platform refuses.
QString codeMessage(const CodedException& e) {
    return e.code() + QLatin1Char('-') + e.message();
}

// A code or message the platform left out or sent empty.
QString orDefault(const std::optional<QString>& value, const QString& fallback) {
    // Unlike value_or, this also replaces a text that is present but empty.
    return value && !value->isEmpty() ? *value : fallback;
}

}  // namespace

ProcessService::ProcessService() : _logger(loggerName15(QStringLiteral("ProcessService"))) {}

ProcessService& ProcessService::instance() {
    static ProcessService service;
    return service;
}

QCoro::Task<BrandConf> ProcessService::getBrandConf(QString tenant, QString brand) {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.BRAND.GET"));
    const QString name = tenant + QLatin1Char('/') + brand;
    try {
        auto call = CalvixClient::instance().getBrandConf(platformEndpoint(), tenant, brand);
        BrandConfResponse answer = co_await std::move(call);
        if (answer.success) {
            trace.append(QStringLiteral("|OK:") + answer.brand.brandCode);
            trace.traceCall(_logger);
            co_return answer.brand;
        }
        // The refusal is thrown inside the try, so it passes through the catch below and leaves by
        // the same traced path as a transport failure.
        trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode) + QLatin1Char('-') +
                     orNull(answer.errorMessage));
        // A specific platform code is kept. A missing or empty code and the general C.REST both
        // become A.BRAND, so C.REST reaches the caller as A.BRAND while another code arrives
        // unchanged.
        const QString code = answer.errorCode.value_or(QString());
        if (!code.isEmpty() && code != QLatin1String("C.REST"))
            throw CalvixException(code,
                                  QStringLiteral("Brand configuration ") + name + QStringLiteral(" invalid"));
        throw CalvixException(QStringLiteral("A.BRAND"),
                              QStringLiteral("Brand ") + name + QStringLiteral(" invalid"));
    } catch (...) {
        // Comes before the rethrow so that a cancelled task leaves as a cancellation and is not
        // turned into an A.BRAND failure. The other catch-all handlers here keep the same order.
        passOnCancellation();
        rethrowTraced<CalvixException>(trace, _logger,
                                       {.code = QStringLiteral("A.BRAND"),
                                        .message = QStringLiteral("Brand configuration generi error.")});
    }
}

QCoro::Task<Oauth2Token> ProcessService::getOauth2Token(QString tenant, QString code) {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.OAUTH2.TOKEN"));
    try {
        auto call = CalvixClient::instance().getOauth2Token(platformEndpoint(), tenant, code);
        Oauth2TokenResponse answer = co_await std::move(call);
        if (answer.success) {
            trace.append("|TOKEN.OK");
            trace.traceCall(_logger);
            co_return answer.token;
        }
        trace.append(QStringLiteral("|TOKEN.ERROR:") + orNull(answer.errorCode));
        // Code and message fall back separately: an answer with a code but no message keeps its
        // code and takes the default text.
        throw CalvixException(orDefault(answer.errorCode, QStringLiteral("A.OAUTH2")),
                              orDefault(answer.errorMessage, QStringLiteral("Oauth2 token error")));
    } catch (...) {
        passOnCancellation();
        rethrowTraced<CalvixException>(
            trace, _logger,
            {.code = QStringLiteral("A.OAUTH2"), .message = QStringLiteral("Oauth2 token generic error")});
    }
}

// Loads the actor's case into the signer bean. A normal return does not prove that a case was
// loaded: a refusal is recorded in processConf and a CalvixException is only traced, so the caller
// has to look at the bean's state. Other exceptions are rethrown.
QCoro::Task<> ProcessService::getProcess(QString caseId, QString actorId) {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.CASE.GET"));
    SignerBean& signer = SignerBean::instance();
    try {
        // Emptied before the request, so a load that fails leaves no earlier case behind for
        // getDocuments to work on.
        signer.processBean().reset();
        // Declared ahead of the call and in the same block, because the client receives a pointer
        // to its watch and the watch must live until the answer is in.
        BoardTransfer transfer(PlatformTransfer::Direction::arriving);
        auto call = CalvixClient::instance().getCase(platformEndpoint(), caseId, actorId, transfer.watch());
        CalvixCaseResponse answer = co_await std::move(call);
        if (answer.success) {
            signer.processBean().loaded(answer.process);
            trace.append(QStringLiteral("|OK:") + answer.process.caseUuid);
        } else {
            trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
            const QString fallback = QStringLiteral("A.PROCESS");
            // A refusal is stored as an invalid configuration with both codes instead of being
            // thrown; A.PROCESS stands in for whichever code is absent.
            signer.processConf.setValid(false, answer.errorCode.value_or(fallback),
                                        answer.errorSubCode.value_or(fallback));
        }
    } catch (const CalvixException& e) {
        // The case stays empty; the analysis then reports it.
        trace.append(QStringLiteral("|EXC.XQE: ") + codeMessage(e));
    } catch (...) {
        passOnCancellation();
        rethrowTraced<CalvixException>(
            trace, _logger,
            {.code = QStringLiteral("A.PROCESS"), .message = QStringLiteral("Get process generic error")});
    }
    trace.traceCall(_logger);
}

// Downloads the loaded case's documents one after another and returns how many were placed on the
// stack. Placing one document overlaps with downloading the next. For three documents: download 1,
// start placing 1, download 2, wait for 1, start placing 2, download 3, wait for 2, start placing
// 3, then wait for 3 after the loop and return 3.
QCoro::Task<int> ProcessService::getDocuments() {
    static const QString kTag = QStringLiteral("SRV.PROCESS.DOCS.GET");
    TraceEvent trace(kTag);
    VLOG_FINE(_logger, kTag + QStringLiteral("..."));
    ProcessBean& bean = SignerBean::instance().processBean();
    int count = 0;
    try {
        // Having no case is no error here: nothing is downloaded and the count is 0.
        if (bean.empty || !bean.calvixCase) {
            trace.append(bean.empty ? "|PROC:empty" : "|CASE:empty");
            trace.traceCall(_logger);
            co_return 0;
        }
        CalvixCase& calvixCase = *bean.calvixCase;
        trace.append(QStringLiteral("|PROC:") + calvixCase.caseUuid);
        // A case of more documents than the program holds fails before the first download.
        if (calvixCase.documents.size() > size_t(kMaxCaseDocuments))
            throw CalvixException(QStringLiteral("A.DOCUMENT.LIMIT"),
                                  QStringLiteral("The case has %1 documents, more than %2")
                                      .arg(calvixCase.documents.size())
                                      .arg(kMaxCaseDocuments));
        // Sorts the bean's own list, so later readers of the case see this order too. The sort is
        // stable: for orders 2, 1, 1 the two entries with 1 come first and keep their relative
        // places.
        std::stable_sort(calvixCase.documents.begin(), calvixCase.documents.end(),
                         [](const CalvixDocument& a, const CalvixDocument& b) { return a.order < b.order; });
        // A copy: the stack may be reset while a download is on its way.
        const std::vector<CalvixDocument> entries = calvixCase.documents;
        // Copied like the entries, so that nothing after the first await depends on the bean's
        // case still being there.
        const QString caseUuid = calvixCase.caseUuid;
        // The running count goes to the log after each document on a line of its own, of constant
        // length: the log grows with the number of documents, not with its square.
        const QString progressHead = kTag + QStringLiteral("|PROC:") + caseUuid + QLatin1Char('|');
        // Taken once before the loop, so MILLS in each progress line is the time since the start
        // of all downloads, not the time of one document.
        const qint64 start = Clock::instance().nowMs();
        // Traced here, logged once by the case's catch below.
        const TracedFailure documentFailure{.code = QStringLiteral("A.DOCUMENT"),
                                            .message = QStringLiteral("Get document generic error"),
                                            .codedKind = QStringLiteral("CLX"),
                                            .level = std::nullopt};
        // A document's content takes its place (in memory, or past the documents' memory budget in a file
        // of the program's own, written on a worker) while the next document downloads; it has its place
        // before that next one is placed, so no more than two contents are on their way at a time.
        std::optional<QCoro::Task<VelmoraDocument*>> placing;
        // The memory of a content put in its file is decoded into again by a later download.
        const SpareBuffer::Series series;
        // Awaits the content on its way to its place (its failure fails the case) and counts it.
        const auto awaitPlaced = [&]() -> QCoro::Task<> {
            // Needs a task in placing; both callers check that first. The lambda is a coroutine
            // that captures by reference, which holds because it is awaited at once while this
            // function's locals are alive.
            try {
                co_await std::move(*placing);
            } catch (...) {
                passOnCancellation();
                rethrowTraced<CalvixException>(trace, _logger, documentFailure);
            }
            // Emptied because an optional whose task was moved out still counts as filled, and a
            // later check would await the same task again. The count rises only after this point,
            // so it covers placed documents, not merely downloaded ones.
            placing.reset();
            ++count;
            trace.append(QStringLiteral("|") + QString::number(count));
            VLOG_FINE(_logger, progressHead + QString::number(count) + QStringLiteral("|MILLS:") +
                                   QString::number(Clock::instance().nowMs() - start));
        };
        for (const CalvixDocument& entry : entries) {
            std::optional<QByteArray> content;
            // The failure is kept instead of handled on the spot, because C++ does not allow
            // co_await inside a catch handler and the previous document's placement has to be
            // awaited first.
            std::exception_ptr failure;
            // The refusal's trace, written once the previous document is counted.
            QString refusal;
            try {
                // Lives only inside this try, so the board drops the download before the wait for
                // the previous placement begins.
                BoardTransfer transfer(PlatformTransfer::Direction::arriving);
                auto call = CalvixClient::instance().getDocument(platformEndpoint(), caseUuid, entry.clientId,
                                                                 transfer.watch());
                CalvixContentResponse answer = co_await std::move(call);
                if (!answer.success) {
                    refusal = QStringLiteral("|EXC.ERROR.1: ") + orNull(answer.errorCode) + QLatin1Char('-') +
                              orNull(answer.errorMessage);
                    // The platform's code is kept when there is one, but its message goes only to
                    // the trace; the exception carries a fixed text.
                    throw CalvixException(orDefault(answer.errorCode, QStringLiteral("A.DOCUMENT")),
                                          QStringLiteral("Get document error"));
                }
                // The answer came decoded (as it arrived): content that is not Base64, or no content at all
                // (an empty or null text, no document, no body), fails the case here, so the page shows the
                // failure instead of a document that never opens.
                if (!answer.content)
                    throw CalvixException(QStringLiteral("A.DOCUMENT.CONTENT"),
                                          QStringLiteral("The content of document ") + entry.clientId +
                                              QStringLiteral(" is not Base64"));
                if (answer.content->isEmpty())
                    throw CalvixException(QStringLiteral("A.DOCUMENT.CONTENT"),
                                          QStringLiteral("The content of document ") + entry.clientId +
                                              QStringLiteral(" is empty"));
                // Reached only when the answer passed the checks above, so without a stored
                // failure content holds a value and can be dereferenced when placing starts.
                content = std::move(answer.content);
            } catch (...) {
                // Catches a cancellation as well; it is passed on further down, once the previous
                // placement has ended.
                failure = std::current_exception();
            }
            // Runs even when this download failed, so the document before it is still placed and
            // counted. If both fail, the placement's failure is the one thrown, since it leaves
            // here before the stored one is looked at.
            if (placing) {
                auto placed = awaitPlaced();
                co_await std::move(placed);
            }
            if (failure) {
                // Still empty when the failure was not a refusal by the platform, for example when
                // the content was missing or the call itself threw.
                trace.append(refusal);
                try {
                    std::rethrow_exception(failure);
                } catch (...) {
                    passOnCancellation();
                    rethrowTraced<CalvixException>(trace, _logger, documentFailure);
                }
            }
            // A QCoro task starts running as soon as it is created, so placing proceeds while the
            // loop goes on to the next download. The slot is free at this point because the
            // previous task was awaited and reset above.
            placing.emplace(StackService::instance().addCalvixDocLoaded(entry, std::move(*content)));
        }
        // The last document has no following download to wait on it, so it is awaited here;
        // without this the count would be one short. A case without documents leaves the slot
        // empty.
        if (placing) {
            auto placed = awaitPlaced();
            co_await std::move(placed);
        }
        VLOG_FINE(_logger, QStringLiteral("SRV.GET.DOCUMENTS FINISHED"));
    } catch (...) {
        // Failures already traced inside the loop pass through here too, as do those raised before
        // it, such as the document limit.
        passOnCancellation();
        rethrowTraced<CalvixException>(trace, _logger,
                                       {.code = QStringLiteral("A.DOCUMENT"),
                                        .message = QStringLiteral("Get document generic error"),
                                        .otherKind = QStringLiteral("EXC")});
    }
    trace.traceCall(_logger);
    co_return count;
}

QCoro::Task<QString> ProcessService::getSignatureToken(QString tenant, QString signerId, QString clientData,
                                                       QString providerCode, QString salt) {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.SIGNATURE.TOKEN"));
    try {
        auto call = CalvixClient::instance().getSignatureToken(platformEndpoint(), tenant, signerId,
                                                               clientData, providerCode, salt);
        SignatureTokenResponse answer = co_await std::move(call);
        if (answer.success) {
            // Only the outcome is traced; the token itself is not added to the trace.
            trace.traceCall(_logger);
            co_return answer.token;
        }
        trace.append(QStringLiteral("|TOKEN.ERROR:") + orNull(answer.errorCode));
        throw CalvixException(orDefault(answer.errorCode, QStringLiteral("A.SIGNT")),
                              orDefault(answer.errorMessage, QStringLiteral("Signature token error")));
    } catch (...) {
        passOnCancellation();
        rethrowTraced<CalvixException>(
            trace, _logger,
            {.code = QStringLiteral("A.SIGNT"), .message = QStringLiteral("Signature token generic error")});
    }
}

namespace {

// The first detail of the one-time-code traces; contact data masked.
QString otpDetail(const SignerBean& signer) {
    // Starts with a space because callers append the text directly to their trace tag.
    return QLatin1Char(' ') + toString(signer.processConf.signerProvider.type) + QLatin1Char('|') +
           signer.token.device + QLatin1Char('|') + signer.token.type + QLatin1Char('|') +
           signer.processConf.authRulesView() + QLatin1Char('|') + Utils::obfuscateEmail(signer.email) +
           QLatin1Char('|') + Utils::obfuscatePhone(signer.mobile.value_or(QString()));
}

// The decision sendOtp reaches before it makes a call, so that the three ways of sending share one
// error path; none means that no call is made.
enum class OtpSend { none, platform, sms, email };

}  // namespace

// First settles the token's device and type from the provider and its rules, then sends if needed.
// An empty result means no refusal, not that a code went out: it also comes back when nothing had
// to be sent. A refusal returns its code, while a standard exception during the call becomes a
// CalvixException.
QCoro::Task<QString> ProcessService::sendOtp() {
    static const QString kTag = QStringLiteral("SRV.PROCESS.SEND.OTP");
    VLOG_FINE(_logger, kTag + QStringLiteral("..."));
    SignerBean& signer = SignerBean::instance();
    // Built before the token is changed below, so the trace shows device and type as they were on
    // entry.
    TraceEvent trace(kTag + otpDetail(signer));
    const ProviderType provider = signer.processConf.signerProvider.type;
    // Stays none for osqes, which neither branch below covers: token and session are left as they
    // are and the result is empty.
    OtpSend send = OtpSend::none;
    if (provider == ProviderType::qes) {
        // Offline is the starting assumption; only the devices OTPSMS and OTPEMAIL turn it to
        // online and have the platform send a code.
        signer.token.type = QStringLiteral("offline");
        signer.session.setOtpType(signer.token.device, signer.isMobileValid());
        if (signer.token.device == QLatin1String("OTPSMS") ||
            signer.token.device == QLatin1String("OTPEMAIL")) {
            signer.token.type = QStringLiteral("online");
            send = OtpSend::platform;
            trace.append("|OTP...");
        } else {
            trace.append("|NONE");
        }
    } else if (provider != ProviderType::osqes) {
        QString rule = provider == ProviderType::es ? signer.processConf.authRulesEssign()
                                                    : signer.processConf.authRulesEassign();
        // Text messages need a valid mobile number, otherwise email takes over. With rule OTPSMS
        // and no valid number, the session and the token both get OTPEMAIL and the code goes by
        // email. The swap must precede setOtpType for the session to see the final rule.
        if (rule == QLatin1String("OTPSMS") && !signer.isMobileValid()) rule = QStringLiteral("OTPEMAIL");
        signer.session.setOtpType(rule, signer.isMobileValid());
        // No rule means that no code is asked for, so a device left from before is cleared as
        // well.
        if (rule.isEmpty()) {
            signer.token.device.clear();
            signer.token.type = QStringLiteral("offline");
            trace.append("|NOOP");
        } else {
            const bool sms = rule == QLatin1String("OTPSMS");
            signer.token.device = rule;
            signer.token.type = QStringLiteral("online");
            // A code that is still valid is not sent again. Device and type were already set
            // above, so the token is up to date in this case too.
            if (signer.session.isOtpStillValid()) {
                trace.append(sms ? "|SMS.VALID" : "|EMAIL.VALID");
            } else {
                send = sms ? OtpSend::sms : OtpSend::email;
                trace.append(sms ? "|SMS..." : "|EMAIL...");
            }
        }
    }
    QString result;
    if (send != OtpSend::none) {
        // Serves two cases: a refusal without a code of its own, and an exception during the call.
        QString fallbackCode;
        QString genericMessage;
        switch (send) {
            case OtpSend::platform:
                fallbackCode = QStringLiteral("A.SOTP");
                genericMessage = QStringLiteral("Send otp generic error");
                break;
            case OtpSend::sms:
                fallbackCode = QStringLiteral("A.SMS");
                genericMessage = QStringLiteral("Send sms generic error");
                break;
            // Stands for email, as none was ruled out before the switch.
            default:
                fallbackCode = QStringLiteral("A.EMAIL");
                genericMessage = QStringLiteral("Send email generic error");
                break;
        }
        try {
            CalvixClient& client = CalvixClient::instance();
            auto call = send == OtpSend::platform ? client.sendOTP(platformEndpoint(), &signer)
                        : send == OtpSend::sms    ? client.sendSMS(platformEndpoint(), &signer)
                                                  : client.sendEmail(platformEndpoint(), &signer);
            const TarvosSendMeOTPResponse answer = co_await std::move(call);
            if (answer.success) {
                trace.append(QStringLiteral("|OK:") + answer.uuid.value_or(QString()));
            } else {
                // A refusal is returned rather than thrown; for sms without a platform code the
                // caller receives A.SMS.
                result = answer.errorCode && !answer.errorCode->isEmpty() ? *answer.errorCode : fallbackCode;
                trace.append(QStringLiteral("|ERROR.1:") + result);
            }
        } catch (const std::exception& e) {
            trace.append(QStringLiteral("|EXC.ERROR.2: ") + QString::fromUtf8(e.what()));
            trace.traceCall(_logger);
            // The original error text stays in the trace, and the caller gets only the general
            // code and message for the chosen way of sending.
            throw CalvixException(fallbackCode, genericMessage);
        }
    }
    trace.traceCall(_logger);
    co_return result;
}

// The result is an empty text whatever the platform answers, and a standard exception ends in the
// trace, so callers cannot tell the outcome from the returned value.
QCoro::Task<QString> ProcessService::callOtp() {
    static const QString kTag = QStringLiteral("SRV.PROCESS.CALL.OTP");
    VLOG_FINE(_logger, kTag + QStringLiteral("..."));
    SignerBean& signer = SignerBean::instance();
    TraceEvent trace(kTag + otpDetail(signer));
    try {
        auto call = CalvixClient::instance().callOTP(platformEndpoint(), &signer);
        co_await std::move(call);
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.ERROR.2: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(_logger);
    co_return QString();
}

// Checks the entered code against the session only for es and eas with an online token. In other
// cases true means that there was nothing to check here, not that a code was found valid.
bool ProcessService::prevalidationSession() {
    SignerBean& signer = SignerBean::instance();
    const ProviderType provider = signer.processConf.signerProvider.type;
    if ((provider == ProviderType::es || provider == ProviderType::eas) && signer.token.isOnline())
        return signer.session.isOtpCodeValid(signer.otpToSend());
    return true;
}

namespace {

// The error code alone decides: without one, the default answer with an empty code means success.
// The second member is true only when no answer came and no status is known, so status 0 without
// an answer gives true and status 500 gives false.
ProcessService::PutAnswer putAnswerOf(const CalvixResponse& answer) {
    if (!answer.errorCode || answer.errorCode->isEmpty()) return {};
    return {*answer.errorCode, !answer.answered && answer.errorStatus == 0, answer.errorStatus};
}

}  // namespace

// Sends the documents one at a time in the given order, skipping null entries, and stops at the
// first error code. Documents sent before that stay sent; an empty code at the end means that none
// was refused.
QCoro::Task<ProcessService::PutAnswer> ProcessService::putDocuments(
    std::vector<std::shared_ptr<VelmoraDocument>> documents) {
    const ProcessToken& token = SignerBean::instance().processToken;
    for (const auto& document : documents) {
        if (!document) continue;
        VLOG_FINE(_logger, QStringLiteral("PUTTING... ") + token.processId() + QStringLiteral(" -") +
                               QString::number(document->index) + QLatin1Char('-') + document->documentId +
                               QStringLiteral("  -  ") + document->key);
        // The content as it stands (shared, not copied); the client encodes it on the pool.
        QByteArray content;
        {
            // The hold covers only taking the content and ends with this block, before the upload.
            // The QByteArray shares the data, so the bytes remain available to the call
            // afterwards.
            const VelmoraDocument::ContentHold hold = co_await document->holdContent();
            if (document->bytes) content = *document->bytes;
        }
        // Created anew for each document, so the board's byte count starts over with each upload.
        BoardTransfer transfer(PlatformTransfer::Direction::leaving);
        auto call =
            CalvixClient::instance().putDocument(platformEndpoint(), token.tenant(), token.processId(),
                                                 document->documentId, std::move(content), transfer.watch());
        const PutAnswer answer = putAnswerOf(co_await std::move(call));
        if (!answer.code.isEmpty()) co_return answer;
    }
    co_return PutAnswer{};
}

// Sends the case text under the current process token and reads the answer by the same rule as
// putDocuments: an empty code is success.
QCoro::Task<ProcessService::PutAnswer> ProcessService::putProcess(QByteArray caseText) {
    const ProcessToken& token = SignerBean::instance().processToken;
    BoardTransfer transfer(PlatformTransfer::Direction::leaving);
    auto call = CalvixClient::instance().putProcess(platformEndpoint(), token.tenant(), token.processId(),
                                                    std::move(caseText), transfer.watch());
    co_return putAnswerOf(co_await std::move(call));
}

// Fetches the case afresh and returns it without touching the signer bean, unlike getProcess. A
// refusal gives no value; an exception from the call goes on to the caller, as nothing here
// catches it.
QCoro::Task<std::optional<CalvixCase>> ProcessService::readCase() {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.CASE.READ"));
    const SignerBean& signer = SignerBean::instance();
    // No watch is passed, so this read does not show on the status board.
    auto call =
        CalvixClient::instance().getCase(platformEndpoint(), signer.processToken.processId(), signer.actorId);
    const CalvixCaseResponse answer = co_await std::move(call);
    if (!answer.success) {
        trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
        trace.traceCall(_logger);
        co_return std::nullopt;
    }
    trace.append(QStringLiteral("|OK:") + answer.process.caseUuid);
    trace.traceCall(_logger);
    co_return answer.process;
}

// Returns a document's content without placing it on the stack. A refusal and an answer without
// decoded content both give no value, whereas content that is present but empty is returned as it
// is; getDocuments would fail on it.
QCoro::Task<std::optional<QByteArray>> ProcessService::readDocument(QString caseUuid, QString clientId) {
    TraceEvent trace(QStringLiteral("SRV.PROCESS.DOCUMENT.READ|") + clientId);
    auto call = CalvixClient::instance().getDocument(platformEndpoint(), caseUuid, clientId);
    CalvixContentResponse answer = co_await std::move(call);
    if (!answer.success || !answer.content) {
        trace.append(QStringLiteral("|ERROR.1:") + orNull(answer.errorCode));
        trace.traceCall(_logger);
        co_return std::nullopt;
    }
    trace.traceCall(_logger);
    co_return std::move(answer.content);
}

}  // namespace velmora::process
