// The document, page and view handlers of the process signing controller. Until they are filled in,
// each writes its trace tag and returns.
#include "v3/bloc/signer_bloc.h"

namespace velmora::process {

// Handlers for pages, uploads, document navigation and delivery, each of which only forwards a
// fixed tag to traceOnly and returns its task. They leave their events unread, so the document,
// page or zoom that an event may carry does not reach the trace from here. As plain functions they
// release their event pointer on return; a body that needs the event across a co_await must name
// the parameter and become a coroutine, which then holds it in its frame.
QCoro::Task<> SignerBloc::onPageInitialize(std::shared_ptr<const OnPageInitialize>) {
    return traceOnly(QStringLiteral("BLC.SGN.INIT.PAGE.START"));
}

QCoro::Task<> SignerBloc::onPageInitializing(std::shared_ptr<const OnPageInitializing>) {
    return traceOnly(QStringLiteral("BLC.SGN.INIT.PAGE.DOING: "));
}

QCoro::Task<> SignerBloc::onErrorPageInitialize(std::shared_ptr<const OnErrorPageInitialize>) {
    return traceOnly(QStringLiteral("BLC.SGN.INIT.PAGE.ERROR.START"));
}

// The next four handlers share the prefix BLC.SGN.UPLOAD, so one search on it follows an upload
// through START, DOING, CHOOSING and DONE.
QCoro::Task<> SignerBloc::doDocUpload(std::shared_ptr<const DoDocUploadEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.UPLOAD.START"));
}

QCoro::Task<> SignerBloc::doUploading(std::shared_ptr<const DoUploadingEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.UPLOAD.DOING "));
}

QCoro::Task<> SignerBloc::onDocChoosing(std::shared_ptr<const OnDocChoosingEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.UPLOAD.CHOOSING: "));
}

QCoro::Task<> SignerBloc::doneDocUploaded(std::shared_ptr<const DoneDocUploadedEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.UPLOAD.DONE: "));
}

QCoro::Task<> SignerBloc::onSelectDocument(std::shared_ptr<const OnDocSelectEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.SELECT: "));
}

QCoro::Task<> SignerBloc::onJumpDocument(std::shared_ptr<const OnDocJumpEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.JUMP: "));
}

QCoro::Task<> SignerBloc::onJumpPage(std::shared_ptr<const OnPageJumpEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.PAGE.JUMP: "));
}

QCoro::Task<> SignerBloc::onZoomDocument(std::shared_ptr<const OnDocZoomEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.ZOOM: "));
}

QCoro::Task<> SignerBloc::doDocDownload(std::shared_ptr<const DoDocDownloadEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.DOWNLOAD: "));
}

// Writes the same tag as doDocEmailSend, so the tag alone does not tell the two events apart.
QCoro::Task<> SignerBloc::doDocEmailDown(std::shared_ptr<const DoDocEmailDownEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.EMAIL: "));
}

QCoro::Task<> SignerBloc::doDocEmailSend(std::shared_ptr<const DoDocEmailSendEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.DOC.EMAIL: "));
}

}  // namespace velmora::process
