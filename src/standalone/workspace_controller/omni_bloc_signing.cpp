// The workspace controller: the one-time code, the signing run with its progress, and the preset editor.
#include <QScopeGuard>
#include <algorithm>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "core/logging/trace_event.h"
#include "core/settings/global_settings.h"
#include "core/settings/settings_limits.h"
#include "core/utils/clock.h"
#include "model/signer/standalone/bind_models.h"
#include "model/signer/standalone/signer.h"
#include "signing/standalone/signature_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/workspace_controller/omni_bloc.h"

namespace velmora::standalone {

using namespace omni;

namespace {

QString percentOf(const SignProgressStatus& progress) {
    return QString::number(std::clamp(progress.percent, 0.0, 1.0));
}

// "<type>|<percent>|<success>|<code>|" of the progress details.
QString runDetails(const SigningState& state, const SignProgressStatus& progress) {
    const SignerSession& session = Signer::instance().session;
    return toString(state.stateType) + QLatin1Char('|') + percentOf(progress) + QLatin1Char('|') +
           (session.success ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
           session.code + QLatin1Char('|');
}

}  // namespace

// One-time code.

QCoro::Task<> OmniBloc::onAuthentication() {
    TraceEvent trace(QStringLiteral("BLC.OMN.AUTHENTICATION: "));
    const auto self = shared_from_this();
    // One confirmation at a time: a press while the documents are checked or the code is asked for starts
    // nothing (the panel shows the check under way, over the whole window).
    if (_confirming) {
        trace.append(QStringLiteral("|BUSY"));
        trace.traceCall(logger());
        co_return;
    }
    _confirming = true;
    const auto confirmed = qScopeGuard([this] { _confirming = _checking = false; });
    try {
        MultidocService& service = MultidocService::instance();
        // A choice changed in the panel that already asks for this confirmation's code: the documents and
        // fields are as they were checked (the panel's veil takes every other input), and so are their
        // refusals.
        const bool checked = state() && state()->name() == QLatin1String("AuthenticationState");
        if (checked) trace.append(QStringLiteral("|CHECKED"));
        bool refused = false;
        if (!checked) {
            // A run this machine cannot carry through asks for no code: the panel opens on why, as after a
            // failed run, and the person can mend it and try again. So does a run whose every PDF the
            // writer refuses; the PDFs it refuses beside others that it signs are named in the panel.
            service.refusedDocuments.clear();
            refused = service.refuseLocally();
        }
        if (!checked && !refused) {
            // The panel shows the check as it goes, a PDF of many signatures taking seconds.
            _checking = true;
            emitNew<CheckingState>();
            auto checking = service.refuseDocuments([this] {
                if (!isClosed()) emitNew<CheckingState>();
            });
            refused = co_await std::move(checking);
            _checking = false;
            if (isClosed()) co_return;
            // Cancelled during the check: the card is closed and no code is asked for.
            if (service.checkStopped()) {
                trace.append(QStringLiteral("|STOPPED"));
                trace.traceCall(logger());
                co_return;
            }
        }
        if (refused) {
            const auto state = emitNew<FailedState>();
            trace.append(QStringLiteral("|REFUSED|") + Signer::instance().session.code + QLatin1Char('|') +
                         stampAndType(*state));
            trace.traceCall(logger());
            co_return;
        }
        for (const RefusedDocuments::Document& document : service.refusedDocuments)
            trace.append(QStringLiteral("|REFUSED.DOCUMENT|") + document.name + QLatin1Char('|') +
                         document.refusal.cause);
        auto call = SignatureService::instance().prepareAuthentication();
        co_await std::move(call);
        if (isClosed()) co_return;
        const auto state = emitNew<AuthenticationState>();
        trace.append(QLatin1Char('|') + stampAndType(*state));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onCallOtp() {
    TraceEvent trace(QStringLiteral("BLC.OMN.CALL.OTP: "));
    const auto self = shared_from_this();
    try {
        auto call = SignatureService::instance().prepareCallMeOtp();
        co_await std::move(call);
        trace.append(QLatin1Char('|') + QString::number(Clock::instance().nowMs()) + QLatin1Char('|') +
                     toString(OmniStateType::editing));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

// The signing run.

QCoro::Task<> OmniBloc::onProcess() {
    TraceEvent trace(QStringLiteral("BLC.OMN.PROCESS: "));
    // The documents of the confirmation are still being checked: which PDFs the run leaves out is not
    // known yet.
    if (_checking) {
        trace.append(QStringLiteral("|CHECKING"));
        trace.traceCall(logger());
        co_return;
    }
    try {
        _signedHandled = false;
        launch(MultidocService::instance().processing(), logger(), QStringLiteral("PROCESSING"));
        const auto state = emitNew<ProcessingState>();
        startProgressPoll();
        trace.append(QLatin1Char('|') + stampAndType(*state));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> OmniBloc::onProcessing(SignProgressStatusType status) {
    TraceEvent trace(QStringLiteral("BLC.OMN.PROCESSING: "));
    const auto self = shared_from_this();
    try {
        SignProgressStatus& progress = MultidocService::instance().signProgressStatus;
        VLOG_FINE(logger(), QStringLiteral("OB.PROCESSING... ") +
                                toString(status).mid(toString(status).indexOf(QLatin1Char('.')) + 1) +
                                QLatin1Char('|') +
                                QString::number(std::clamp(progress.percent, 0.0, 1.0), 'f', 2));
        switch (status) {
            case SignProgressStatusType::failed: {
                cancelProgress();
                const auto state = emitNew<FailedState>();
                trace.append(QStringLiteral("|FAILED|") + runDetails(*state, progress));
                // Documents signed before the failure are kept: the workspace shows their signed content
                // and offers to save or undo them, while the panel stays on the failure.
                const QStringList& kept = MultidocService::instance().keptByLastRun;
                if (!kept.isEmpty()) {
                    trace.append(QStringLiteral("KEPT|") + kept.join(QLatin1Char(',')) + QLatin1Char('|'));
                    initialiseDocuments(std::make_shared<FailedState>());
                }
                break;
            }
            case SignProgressStatusType::error: {
                cancelProgress();
                const auto state = emitNew<FailedState>();
                trace.append(QStringLiteral("|ERROR|") + runDetails(*state, progress));
                initialiseDocuments(std::make_shared<FailedState>());
                break;
            }
            case SignProgressStatusType::processing: {
                const auto state = emitNew<ProcessingState>();
                trace.append(QStringLiteral("| ") + runDetails(*state, progress));
                break;
            }
            case SignProgressStatusType::signed_: {
                // A second reading of signed while the first one pauses belongs to the same run.
                if (_signedHandled) break;
                _signedHandled = true;
                const auto state = emitNew<SignedState>();
                trace.append(QStringLiteral("|COMPLETED1|") + runDetails(*state, progress));
                auto pause = Clock::instance().sleep(kSwitchPause);
                co_await std::move(pause);
                if (isClosed()) co_return;
                progress.status = SignProgressStatusType::completing;
                initialiseDocuments(std::make_shared<LoadingState>());
                break;
            }
            case SignProgressStatusType::completed: {
                cancelProgress();
                const auto state = emitNew<SignedState>();
                trace.append(QStringLiteral("|COMPLETED2|") + toString(state->stateType) + QLatin1Char('|') +
                             percentOf(progress) + QLatin1Char('|'));
                auto pause = Clock::instance().sleep(kSwitchPause);
                co_await std::move(pause);
                if (isClosed()) co_return;
                initialiseDocuments(std::make_shared<LoadingState>());
                break;
            }
            case SignProgressStatusType::completing:
                break;
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onSigningClose() {
    // A check of the documents under way is given up at once: the workspace is as before the confirmation.
    if (_checking) MultidocService::instance().stopCheck();
    // The panel is gone: its poll goes with it, so no reading brings it back.
    cancelProgress();
    MultidocService::instance().signProgressStatus.status = SignProgressStatusType::processing;
    emitAsMade(std::make_shared<SigningCloseState>());
    co_return;
}

QCoro::Task<> OmniBloc::onCompleted() {
    TraceEvent trace(QStringLiteral("BLC.OMN.COMPLETED: "));
    cancelProgress();
    auto state = std::make_shared<CompletedState>();
    emitAsMade(state);
    trace.append(QStringLiteral("| ") + stampAndType(*state));
    trace.traceCall(logger());
    co_return;
}

// The preset editor.

void OmniBloc::setSettinsValues() {
    SignatureSelected& selected = Signer::instance().selected;
    selected.setActual();
    const auto& working = selected.workingCopy->preference;
    if (const auto imgText = basicValidator().getController(QStringLiteral("imgText")))
        imgText->setText(working->signerName);
    if (const auto txtText = basicValidator().getController(QStringLiteral("txtText")))
        txtText->setText(working->textPattern);
}

void OmniBloc::markChanged() {
    SignatureSelected& selected = Signer::instance().selected;
    selected.changed = true;
    selected.workingCopy->refreshPreview = true;
}

QCoro::Task<> OmniBloc::onPreferencesSelecting(QString key) {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    signer.setSelectedPreview(key);
    signer.selected.workingCopy->refreshPreview = true;
    co_await signer.initMapPreferences();
    emitNew<PreferenceSelectingState>();
}

QCoro::Task<> OmniBloc::onPreferencesChange(std::function<bool()> apply, const char* textField,
                                            bool rebuild) {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    const bool changed = apply();
    if (textField) {
        const auto& working = signer.selected.workingCopy->preference;
        if (const auto controller = basicValidator().getController(QString::fromLatin1(textField)))
            controller->setText(QLatin1String(textField) == QLatin1String("imgText") ? working->signerName
                                                                                     : working->textPattern);
    }
    if (!changed) co_return;
    markChanged();
    if (rebuild) co_await signer.initMapPreferences();
    emitNew<PreferenceChangingState>();
}

QCoro::Task<> OmniBloc::onPreferencesUploadImage() {
    TraceEvent trace(QStringLiteral("BLC.OMN.PREFER.IMG.UPL: "));
    const auto self = shared_from_this();
    try {
        UploadService& uploads = UploadService::instance();
        const int refusedBefore = uploads.imagesTooLarge;
        const int taken = co_await uploads.uploadSettingsImage();
        if (taken > 0 && !isClosed()) {
            markChanged();
            auto call = Signer::instance().initMapPreferences();
            co_await std::move(call);
            emitNew<PreferenceChangingState>();
        } else if (uploads.imagesTooLarge != refusedBefore && !isClosed()) {
            // Nothing changed, but the workspace tells why the image was not taken.
            emitNew<PreferenceChangingState>();
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onPreferencesResetImage() {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    signer.selected.workingCopy->preference->uploadedImage.clear();
    markChanged();
    co_await signer.initMapPreferences();
    emitNew<PreferenceChangingState>();
}

QCoro::Task<> OmniBloc::onPreferencesRestore() {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    signer.setRestorePreview();
    setSettinsValues();
    co_await signer.initMapPreferences();
    signer.selected.changed = false;
    emitNew<PreferenceSelectingState>();
}

void OmniBloc::presetSaveFailed(PresetSaveFailure failure) {
    VLOG_FINE(logger(), QStringLiteral("BLC.OMN.PREFER.SAVE: |FAILED|") + failure.code + QLatin1Char('|') +
                            failure.message + QLatin1Char('|') + QString::number(failure.documentBytes));
    lastPresetSaveFailure = std::move(failure);
    ++presetSaveFailures;
    emitNew<PreferenceFailedState>();
}

QCoro::Task<> OmniBloc::onPreferencesSaving() {
    const auto self = shared_from_this();
    Signer& signer = Signer::instance();
    // One save at a time: a press while one runs starts nothing (the editor shows the save under way).
    if (signer.presetSave.running()) {
        VLOG_FINE(logger(), QStringLiteral("BLC.OMN.PREFER.SAVE: |BUSY"));
        co_return;
    }
    using Stage = Signer::PresetSave::Stage;
    signer.presetSave = {Stage::sending, 0, 0};
    // Whichever way the handler ends, the save is over.
    struct SaveEnds {
        Signer& signer;
        ~SaveEnds() { signer.presetSave = {}; }
    } ends{signer};
    // One write of the settings at a time: a layout write under way ends first (the editor shows the save
    // waiting meanwhile), and this save starts from the document as it left it.
    if (signer.settingsWrites.busy()) emitNew<PreferenceChangingState>();
    auto taking = signer.settingsWrites.take();
    const TaskTurns::Turn turn = co_await std::move(taking);
    GlobalSettings& settings = GlobalSettings::instance();
    // What the service has not accepted yet is put back when it does not hold the save: the settings
    // document and the preset being edited as they were. The working copy keeps the edits, still marked
    // changed.
    const GlobalSettings settingsBefore = settings.snapshot();
    const auto preset = signer.getSignatureSettingsByPrefKey(signer.selectedPrefKey);
    const auto presetBefore = preset ? preset->clone() : nullptr;
    const QString presetTextBefore = preset ? preset->text : QString();
    const auto restore = [&] {
        settings.restore(settingsBefore);
        if (preset && presetBefore) {
            // Fields share the preset's appearance object: it is put back in place.
            const auto appearance = preset->preference;
            *preset = *presetBefore;
            *appearance = *presetBefore->preference;
            preset->preference = appearance;
            preset->text = presetTextBefore;
        }
        signer.selected.changed = true;
    };
    try {
        BindModels::bindSetSigner();
        // Megabytes with the images: made on the pool.
        auto encoding = settings.base64JsonOnPool();
        const QString text = co_await std::move(encoding);
        // The service sends the document back at every login, where it is read up to this size: a larger
        // one is never sent, or the person could not log in again.
        if (text.size() > SettingsLimits::kMaxText) {
            restore();
            presetSaveFailed({QString::fromLatin1(kSettingsTooLargeCode), QString(), text.size()});
            co_return;
        }
        co_await signer.changeSelected();
        signer.presetSave.total = text.size();
        // The editor shows the save from here on.
        emitNew<PreferenceChangingState>();
        TransferWatch watch;
        watch.onChange = [&watch, &signer] {
            Signer::PresetSave& save = signer.presetSave;
            if (save.stage == Stage::checking) return;
            save.sent = std::min(watch.requestTaken, save.total);
            save.stage = watch.requestSent() ? Stage::waiting : Stage::sending;
        };
        auto call = TarvosClient::instance().saveSettings(
            &signer, text, &watch, [&signer] { signer.presetSave.stage = Stage::checking; });
        const TarvosClient::SettingsSave save = co_await std::move(call);
        using Held = TarvosClient::SettingsSave::Held;
        const TarvosSetSignerResponse& answer = save.answer;
        VLOG_FINE(logger(), QStringLiteral("BLC.OMN.PREFER.SAVE: |") +
                                QString::fromLatin1(save.held == Held::saved     ? "SAVED"
                                                    : save.held == Held::unknown ? "UNKNOWN"
                                                                                 : "NOT.SAVED") +
                                (save.readBack ? QStringLiteral("|READ.BACK") : QString()));
        if (save.held == Held::notSaved) {
            restore();
            presetSaveFailed(
                {answer.errorCode.value_or(QString()), answer.errorMessage.value_or(QString()), 0});
            co_return;
        }
        if (save.held == Held::unknown) {
            // The service may hold the save or not: the edits stay as the person made them (a later
            // write of the settings carries them), and the save is offered again.
            signer.selected.changed = true;
            const QString cause = answer.errorCode.value_or(QString()) + QLatin1Char('-') +
                                  answer.errorMessage.value_or(QString());
            presetSaveFailed({QString::fromLatin1(kSettingsUnconfirmedCode), cause, 0});
            co_return;
        }
        co_await signer.initMapPreferences();
        signer.cancelSelectedPreview();
        signer.setSelectedPreview();
        auto pause = Clock::instance().sleep(kPresetSavedPause);
        co_await std::move(pause);
        emitNew<PreferenceSavingState>();
    } catch (const std::exception& e) {
        restore();
        severe(e);
    }
}

}  // namespace velmora::standalone
