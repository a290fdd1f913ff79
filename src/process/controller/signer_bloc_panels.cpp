// The panel, language and command handlers of the process signing controller.
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/fields/field_service.h"

namespace velmora::process {

// Answers the language, panel and command events, mostly by emitting states that listeners react
// to. The show and hide handlers are thin: they pass their state types, a trace tag and their
// panel to emitPanelStates, which emits the states in the order written. Where a handler also
// changes shared data, such as the language, the collapsed flag or the signer selection, it does
// so before emitting, so that a listener reacting to the state finds the new values. The note,
// message and attribute handlers emit nothing themselves and hand over to traceOnly.
QCoro::Task<> SignerBloc::onChangeLanguages(std::shared_ptr<const OnChangeLanguages> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.CHANGE.LANGUAGE: ") + languageText(event->language));
    try {
        // In memory only: the next launch starts again from the brand's language.
        SignerBean::instance().settings.language = event->language;
        // A language file that cannot be read is logged by the service, which keeps the previous texts.
        auto call = LocaleService::instance().change(event->language);
        // The state below must wait for this, or listeners would redraw before the change of texts
        // has finished. The handler can be suspended here; it holds the event by value, so the
        // language can still be read afterwards.
        co_await std::move(call);
        emitNew<LanguageState>();
        trace.append(QStringLiteral("|") + languageCode(event->language) + QStringLiteral(" "));
    } catch (const std::exception& e) {
        // Only a std::exception is kept here; anything else thrown leaves the handler before its
        // trace line is written. Unlike the panel handlers, this one also logs the error as
        // severe.
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(QStringLiteral("BLC.SGN.CHANGE.LANGUAGE: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
}

namespace {

// The status of the handler's own panel in a panel state.
ModalStateType panelStatus(const SignerState& state, SigningPanel panel) {
    // A state carries a status for all four panels, and the trace wants only the one that the
    // handler is about. There is no default case; a value outside the four falls through to
    // hidden.
    switch (panel) {
        case SigningPanel::info:
            return state.infoStatus;
        case SigningPanel::thumbnails:
            return state.thumbnailsStatus;
        case SigningPanel::fieldSigned:
            return state.fieldSignedStatus;
        case SigningPanel::fieldSigning:
            return state.fieldSigningStatus;
    }
    return ModalStateType::hidden;
}

}  // namespace

// Runs the optional preparation, then makes and emits one state per type in the pack, from left to
// right. With ThumbnailsShowingState and ThumbnailsLoadedState, listeners get the showing state
// first and the trace ends up with two ModalStateType entries in that order. The arguments are
// taken by value so that the coroutine owns them.
template <class... States>
QCoro::Task<> SignerBloc::emitPanelStates(QString tag, SigningPanel panel, std::function<void()> before) {
    TraceEvent trace(std::move(tag));
    try {
        // Calling an empty std::function would throw, so handlers without preparation skip it. If
        // the preparation throws, no state is emitted, but the trace is still written.
        if (before) before();
        // Made and emitted one after the other, with no wait between them.
        (
            [&] {
                // Kept in a local because the same state is read again for the trace after it has
                // been emitted.
                auto state = std::make_shared<const States>();
                emitState(state);
                trace.append(QStringLiteral("ModalStateType.") + valueName(panelStatus(*state, panel)));
            }(),
            ...);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
    }
    trace.traceCall(logger());
    // Nothing is awaited in this body, so this statement is what makes the function a coroutine
    // that returns a task.
    co_return;
}

QCoro::Task<> SignerBloc::doRefreshCommand(std::shared_ptr<const DoRefreshCommand>) {
    // Every layer draws again with the command model recomputed; no trace line.
    emitNew<CommandChangedState>();
    co_return;
}

QCoro::Task<> SignerBloc::onCollapseLeftPanel(std::shared_ptr<const OnLeftPanelCollapseEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.LEFTPANEL.COLLAPSE: ") +
                     (event->collapsed ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        // Set before the emit, so that a listener reacting to the state reads the new flag.
        SigningConfVisible::instance().leftCollapsed = event->collapsed;
        emitNew<ComponetState>();
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::onShowingThumbnails(std::shared_ptr<const OnShowingThumbnailsEvent>) {
    // This is a plain function that passes on the task of emitPanelStates, so it needs no
    // co_return of its own.
    return emitPanelStates<ThumbnailsShowingState, ThumbnailsLoadedState>(
        QStringLiteral("BLC.SGN.MODAL.THUMB.SHOW: "), SigningPanel::thumbnails);
}

QCoro::Task<> SignerBloc::doHideThumbnails(std::shared_ptr<const DoHideThumbnailsEvent>) {
    // Hiding has a single state and no loaded phase, so the trace gets one status entry.
    return emitPanelStates<ThumbnailsHiddenState>(QStringLiteral("BLC.SGN.MODAL.THUMB.HIDE: "),
                                                  SigningPanel::thumbnails);
}

QCoro::Task<> SignerBloc::onShowingFieldSigned(std::shared_ptr<const OnShowingFieldSignedEvent>) {
    // The drawer opens on all signers, over the signers of the fields completed so far.
    return emitPanelStates<FieldSignedStateShowingState, FieldSignedStateLoadedState>(
        QStringLiteral("BLC.SGN.MODAL.SIGNED.SHOW: "), SigningPanel::fieldSigned, [] {
            // Both calls finish before the showing state is made, so neither state goes out over
            // the old selection or keys.
            SigningConfCommand::instance().signerSelected.clear();
            FieldService::instance().rebuildSignerFieldsKeys();
        });
}

QCoro::Task<> SignerBloc::doHideFieldSigned(std::shared_ptr<const DoHideFieldSignedEvent>) {
    return emitPanelStates<FieldSignedStateHiddenState>(QStringLiteral("BLC.SGN.MODAL.SIGNED.HIDE: "),
                                                        SigningPanel::fieldSigned);
}

QCoro::Task<> SignerBloc::onShowingFieldSigning(std::shared_ptr<const OnShowingFieldSigningEvent>) {
    return emitPanelStates<FieldSigningStateShowingState, FieldSigningStateLoadedState>(
        QStringLiteral("BLC.SGN.MODAL.SIGNING.SHOW: "), SigningPanel::fieldSigning);
}

QCoro::Task<> SignerBloc::doHideFieldSigning(std::shared_ptr<const DoHideFieldSigningEvent>) {
    return emitPanelStates<FieldSigningStateHiddenState>(QStringLiteral("BLC.SGN.MODAL.SIGNING.HIDE: "),
                                                         SigningPanel::fieldSigning);
}

QCoro::Task<> SignerBloc::onShowingInfo(std::shared_ptr<const OnShowingInfoEvent>) {
    return emitPanelStates<InfoShowingState, InfoLoadedState>(QStringLiteral("BLC.SGN.MODAL.INFO.SHOW: "),
                                                              SigningPanel::info);
}

QCoro::Task<> SignerBloc::doHideInfo(std::shared_ptr<const DoHideInfoEvent>) {
    return emitPanelStates<InfoHiddenState>(QStringLiteral("BLC.SGN.MODAL.INFO.HIDE: "), SigningPanel::info);
}

// The note, message and attribute commands have nothing to show: their trace line only.
QCoro::Task<> SignerBloc::doNoteShow(std::shared_ptr<const DoNote>) {
    return traceOnly(QStringLiteral("BLC.SGN.NOTE.DO "));
}

QCoro::Task<> SignerBloc::doMessageShow(std::shared_ptr<const DoMessage>) {
    return traceOnly(QStringLiteral("BLC.SGN.MESSAGE.DO "));
}

QCoro::Task<> SignerBloc::doAttributeShow(std::shared_ptr<const DoAttribute>) {
    return traceOnly(QStringLiteral("BLC.SGN.ATTRIBUTE.DO "));
}

}  // namespace velmora::process
