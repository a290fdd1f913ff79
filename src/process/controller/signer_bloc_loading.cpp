// The loading chain of the process signing controller: brand configuration, access token, account,
// settings, case and its analysis, and for providers other than QES the seal account with its settings.
// The handler returns once the chain is started; each step starts when the one before it succeeded.
// Progress and outcome go through the board's process status and its poller.
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/utils/pauses.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/services/process_service.h"
#include "process/services/signer_service.h"

namespace velmora::process {

namespace {

// How one failing step is traced and recorded: the trace text and sub-code for a failure that is not
// a CalvixException; a CalvixException records its own code and message unless `alwaysProcess`.
struct StepFailure {
    const char* trace;
    const char* subCode;
    bool alwaysProcess = false;
};

// Steps 1, 2, 3 and 5: the call failed, or the work after its answer failed (after the account's answer
// the next step starts at once).
constexpr StepFailure kBrandCall{"|ERR.EXC:FINISH.ERROR.5", "7"};
constexpr StepFailure kBrandAfter{"|EXC.EXC:FINISH.ERROR.6", "8"};
constexpr StepFailure kTokenCall{"|ERR.EXC:FINISH.ERROR.3", "5"};
constexpr StepFailure kTokenAfter{"|EXC.EXC:FINISH.ERROR.4", "6"};
constexpr StepFailure kAccountCall{"|ERR.EXC:FINISH.ERROR.1", "3"};
constexpr StepFailure kCaseCall{"|ERR.EXC:FINISH.ERROR.1", "1"};
constexpr StepFailure kCaseAfter{"|EXC.EXC:FINISH.ERROR.2", "2"};
// Settings (step 4), seal query (6) and seal settings (7) always record "A.PROCESS" with their sub-code.
constexpr StepFailure kSettings{"|EXC.EXC:FINISH.ERROR.10", "10", true};
constexpr StepFailure kSeal{"|EXC.EXC:FINISH.ERROR.11", "11", true};
constexpr StepFailure kSealSettings{"|EXC.EXC:FINISH.ERROR.12", "12", true};
// The start, before step 1.
constexpr StepFailure kStart{"|EXC.EXC:FINISH.ERROR.7", "9"};

// Records a failed step, sets the process status to failure and writes the trace.
void failStep(TraceEvent& trace, const Logger& logger, std::exception_ptr failure, const StepFailure& step,
              bool callFailed) {
    SignerBean& signer = SignerBean::instance();
    try {
        std::rethrow_exception(failure);
    } catch (const CalvixException& e) {
        trace.append(QString::fromLatin1(callFailed ? "|ERR.XQE:" : "|EXC.XQE:") + e.code() +
                     QLatin1Char('-') + e.message());
        if (step.alwaysProcess)
            signer.setError(QStringLiteral("A.PROCESS"), QString::fromLatin1(step.subCode));
        else
            signer.setError(e.code(), e.message());
    } catch (const std::exception& e) {
        trace.append(QString::fromLatin1(step.trace) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        signer.setError(QStringLiteral("A.PROCESS"), QString::fromLatin1(step.subCode));
    } catch (const TaskCancelled&) {
        // The step waited as its bloc or the program went: the chain ends there, recording nothing.
        throw;
    } catch (...) {
        trace.append(QString::fromLatin1(step.trace));
        signer.setError(QStringLiteral("A.PROCESS"), QString::fromLatin1(step.subCode));
    }
    GlobalSigningState::instance().processStatus = ProcessStateType::failure;
    trace.traceCall(logger);
}

void fail(TraceEvent& trace, const Logger& logger, const QString& detail) {
    trace.append(detail);
    GlobalSigningState::instance().processStatus = ProcessStateType::failure;
    trace.traceCall(logger);
}

}  // namespace

QCoro::Task<> SignerBloc::onInitializeProcess(std::shared_ptr<const OnInitProcessEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.INIT.PROCESS.START"));
    const ProcessToken& token = SignerBean::instance().processToken;
    try {
        const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
        const QString rule(37, QLatin1Char('='));
        VLOG_FINE(logger(), rule);
        VLOG_FINE(logger(), rule);
        VLOG_FINE(logger(), QStringLiteral("===========: ") + parameters.tenant() + QLatin1Char('/') +
                                parameters.brand() + QStringLiteral("==============="));
        VLOG_FINE(logger(), QStringLiteral("===========: ") +
                                ClientEnvironment::envHost(parameters.tenant().trimmed()) +
                                QStringLiteral("==============="));
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.INIT.PROCESS.INITIALIZE.START"));
        GlobalSigningState::instance().processStatus = ProcessStateType::initializing;
        emitNew<ProcessInitializingState>();
        startProcessPoller();
        const QString tenant = token.tenant();
        const QString brand = token.brand();
        trace.append(QStringLiteral("|TENANT:") + tenant + QLatin1Char('-') + brand);
        launch(
            runLoadingChain(std::static_pointer_cast<SignerBloc>(shared_from_this()), trace, tenant, brand),
            logger(), QStringLiteral("BLC.SGN.INIT.PROCESS"));
    } catch (...) {
        passOnCancellation();
        failStep(trace, logger(), std::current_exception(), kStart, false);
        // A start that failed before its poller ran still reaches the error page.
        if (!processSubscription) startProcessPoller();
    }
    co_return;
}

void SignerBloc::startProcessPoller() {
    processSubscription.reset();
    processSubscription = _processStream.check([self = weakSelf()](ProcessStateType status) {
        if (auto bloc = self.lock()) bloc->add<OnInitProcessingEvent>(status);
    });
}

QCoro::Task<> SignerBloc::runLoadingChain(std::shared_ptr<SignerBloc> self, TraceEvent trace, QString tenant,
                                          QString brand) {
    const Logger& log = self->logger();
    SignerBean& signer = SignerBean::instance();
    ProcessToken& token = signer.processToken;
    GlobalSigningState& board = GlobalSigningState::instance();
    ProcessService& processService = ProcessService::instance();
    SignerService& signerService = SignerService::instance();
    // The failure of a call is caught apart from the failure of the work after its answer.
    std::exception_ptr failure;

    // 1. Brand configuration, then the launch code.
    BrandConf brandConf;
    try {
        auto call = processService.getBrandConf(tenant, brand);
        brandConf = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kBrandCall, true);
    QString code;
    try {
        signer.setBrandConf(brandConf);
        trace.append(QStringLiteral("|BRAND:") + brandConf.brandCode);
        code = token.authorizationCode();
    } catch (...) {
        passOnCancellation();
        co_return failStep(trace, log, std::current_exception(), kBrandAfter, false);
    }
    // The brand's language from here on: a launch refused before the actor's settings arrive is told
    // in it (the settings may choose another language later).
    auto call = LocaleService::instance().change(signer.settings.language);
    co_await std::move(call);
    if (code.isEmpty()) {
        signer.setError(QStringLiteral("PARAMS.CODE.EMPTY"), QString());
        co_return fail(trace, log, QStringLiteral("|FINISH.CODE:empty"));
    }

    // 2. Access token and its check.
    Oauth2Token oauth2;
    try {
        auto call = processService.getOauth2Token(tenant, code);
        oauth2 = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kTokenCall, true);
    QString actorId;
    try {
        token.setToken(oauth2);
        VLOG_FINE(log, QStringLiteral("TOKEN.DATA: ") + token.actorId() + QLatin1Char('|') + token.role() +
                           QLatin1Char('|') + token.actionCode() + QLatin1Char('|') + token.processId());
        if (!signer.isProcessTokenValid()) {
            VLOG_FINE(log, QStringLiteral("PROCESS.TOKEN.ERROR.2 ") + token.role() + QLatin1Char('|') +
                               token.actionCode() + QLatin1Char('|') + token.redirectUriSuccess() +
                               QLatin1Char('|') + signer.brandConf.redirectUriSuccess() + QLatin1Char('|') +
                               signer.errorCode + QLatin1Char('|'));
            co_return fail(trace, log, QStringLiteral("|FINISH.TOKEN:invalid: --> ") + signer.errorCode);
        }
        actorId = token.actorId();
        signer.actorId = actorId;
    } catch (...) {
        passOnCancellation();
        co_return failStep(trace, log, std::current_exception(), kTokenAfter, false);
    }

    // 3. The actor's account (a refusal is no failure).
    try {
        auto call = signerService.getAccount(tenant, actorId);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kAccountCall, true);

    // 4. The actor's settings.
    try {
        co_await signerService.loadAndBindSettings();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kSettings, true);
    QString processId;
    try {
        const LanguageTypes language = signer.settings.language;
        VLOG_FINE(log, QStringLiteral("IMPOSTO.LINGUA ") + languageText(language) + QLatin1Char('|'));
        launch(LocaleService::instance().change(language), log, QStringLiteral("IMPOSTO.LINGUA"));
        trace.append("|SETTINGS");
        trace.append("|TOKEN:valid");
        processId = token.processId();
    } catch (...) {
        passOnCancellation();
        co_return failStep(trace, log, std::current_exception(), kSettings, false);
    }

    // 5. The case and its analysis.
    try {
        trace.append(QStringLiteral("|ID:") + processId);
        auto call = processService.getProcess(processId, signer.actorId);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kCaseCall, true);
    bool sealNeeded = false;
    try {
        if (signer.processConf.valid) {
            signer.processConf = processService.analyzeProcess(signer.processBean());
            trace.append(QStringLiteral("|VALID:")).append(signer.processConf.valid);
            board.pageWaiting = PageWaitingType::waiting;
        }
        const ProcessConf& conf = signer.processConf;
        if (!conf.valid) {
            signer.setError(conf.errorCode, conf.errorSubCode);
            co_return fail(trace, log, QStringLiteral("|FINISH.INVALID: --> ") + conf.errorCode);
        }
        // A viewer or designer signs nothing: no seal account is looked up for them.
        const bool signs = !conf.viewer && conf.signingPage;
        sealNeeded = signs && conf.signerProvider.type != ProviderType::qes;
        if (!sealNeeded) {
            board.processStatus = ProcessStateType::initialized;
            trace.append("|FINISH");
            co_return;
        }
    } catch (...) {
        passOnCancellation();
        co_return failStep(trace, log, std::current_exception(), kCaseAfter, false);
    }

    // 6. The seal account that signs for the actor.
    const SignerProvider provider = signer.processConf.signerProvider;
    bool found = false;
    try {
        auto call = signerService.getSignerSeal(tenant, provider.key);
        found = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kSeal, true);
    if (!found) {
        signer.setError(QStringLiteral("A.SEAL"), QStringLiteral("Seal ") + tenant + QLatin1Char('|') +
                                                      provider.key + QStringLiteral(" not found"));
        co_return fail(trace, log,
                       QStringLiteral("|FINISH.INVALID: --> ") + toString(provider.type) +
                           QStringLiteral(" - ") + provider.code + QStringLiteral(" - ") + provider.key);
    }

    // 7. The seal account's settings.
    try {
        co_await signerService.loadAndBindSettings();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return failStep(trace, log, std::move(failure), kSealSettings, true);
    board.processStatus = ProcessStateType::initialized;
    trace.append("|FINISH");
    trace.traceCall(log);
}

QCoro::Task<> SignerBloc::onInitializingProcess(std::shared_ptr<const OnInitProcessingEvent> event) {
    try {
        switch (event->status) {
            case ProcessStateType::initializing:
                emitNew<ProcessInitializingState>();
                break;
            case ProcessStateType::initialized:
                processSubscription.reset();
                emitNew<ProcessInitializedState>();
                launch(onPageInitialize(std::make_shared<const OnPageInitialize>()), logger(),
                       QStringLiteral("BLC.SGN.INIT.PAGE"));
                break;
            case ProcessStateType::failure:
                processSubscription.reset();
                emitNew<ProcessFailedState>();
                launch(onErrorPageInitialize(std::make_shared<const OnErrorPageInitialize>()), logger(),
                       QStringLiteral("BLC.SGN.INIT.PAGE.ERROR"));
                break;
            case ProcessStateType::none:
                break;
        }
    } catch (...) {
        passOnCancellation();
        // Goes no further.
    }
    co_return;
}

}  // namespace velmora::process
