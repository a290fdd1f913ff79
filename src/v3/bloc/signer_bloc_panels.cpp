// The panel, language and command handlers of the process signing controller. Those not filled in yet
// write their trace tag and return.
#include "helpers/services/localizations/locale_service.h"
#include "helpers/utils/trace_event.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/logic/signer_bean.h"

namespace velmora::process {

// Carries out a language change, while the other handlers only forward a tag to traceOnly. The new
// language is first stored in the shared SignerBean, then the locale service is awaited, and
// LanguageState follows last to tell listeners. An exception on the way skips the emit but does
// not undo the stored language.
QCoro::Task<> SignerBloc::onChangeLanguages(std::shared_ptr<const OnChangeLanguages> event) {
    // The coroutine frame holds its own copy of the event pointer, so event stays valid after the
    // co_await below.
    TraceEvent trace(QStringLiteral("BLC.SGN.CHANGE.LANGUAGE: ") + languageText(event->language));
    try {
        // In memory only: the next launch starts again from the brand's language.
        SignerBean::instance().settings.language = event->language;
        // A language file that cannot be read is logged by the service, which keeps the previous texts.
        co_await LocaleService::instance().change(event->language);
        // Has to come after the awaited change; emitted earlier, it would let listeners redraw
        // while the texts are still being switched.
        emitNew<LanguageState>();
        trace.append(QStringLiteral("|") + languageCode(event->language) + QStringLiteral(" "));
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        // The trace carries the exception as well; this adds a separate line at severe level with
        // the bare message.
        logger().severe(QStringLiteral("BLC.SGN.CHANGE.LANGUAGE: ") + QString::fromUtf8(e.what()));
    }
    // Outside the try, so the trace is written after a success and after a caught exception alike.
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::doRefreshCommand(std::shared_ptr<const DoRefreshCommand>) {
    return traceOnly(QStringLiteral("BLC.SGN.COMMAND.REFRESH"));
}

QCoro::Task<> SignerBloc::onCollapseLeftPanel(std::shared_ptr<const OnLeftPanelCollapseEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.LEFTPANEL.COLLAPSE: "));
}

// The show and hide handlers from here to doHideInfo share the prefix BLC.SGN.MODAL. They
// construct no panel state, and it is the making of such a state that writes the board, so the
// panel statuses stay as they were.
QCoro::Task<> SignerBloc::onShowingThumbnails(std::shared_ptr<const OnShowingThumbnailsEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.THUMB.SHOW: "));
}

QCoro::Task<> SignerBloc::doHideThumbnails(std::shared_ptr<const DoHideThumbnailsEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.THUMB.HIDE: "));
}

QCoro::Task<> SignerBloc::onShowingFieldSigned(std::shared_ptr<const OnShowingFieldSignedEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.SIGNED.SHOW: "));
}

QCoro::Task<> SignerBloc::doHideFieldSigned(std::shared_ptr<const DoHideFieldSignedEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.SIGNED.HIDE: "));
}

QCoro::Task<> SignerBloc::onShowingFieldSigning(std::shared_ptr<const OnShowingFieldSigningEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.SIGNING.SHOW: "));
}

QCoro::Task<> SignerBloc::doHideFieldSigning(std::shared_ptr<const DoHideFieldSigningEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.SIGNING.HIDE: "));
}

QCoro::Task<> SignerBloc::onShowingInfo(std::shared_ptr<const OnShowingInfoEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.INFO.SHOW: "));
}

QCoro::Task<> SignerBloc::doHideInfo(std::shared_ptr<const DoHideInfoEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.MODAL.INFO.HIDE: "));
}

// This handler and the two after it use tags without the MODAL part, so a search on that prefix
// leaves them out.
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
