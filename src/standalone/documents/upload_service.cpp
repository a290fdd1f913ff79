// The standalone upload service.
#include "standalone/documents/upload_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <optional>

#include "core/appearance/stamp_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/file_extension.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/documents_stack.h"

namespace velmora::standalone {
namespace {

// Brings picked or dropped files into the DocumentsStack and a chosen image into the Signer's
// working copy of the preset. The work runs in coroutines on one shared instance, which holds the
// selection status, the last folder and the flag that blocks a second picker. Standard exceptions
// are caught and traced, so callers see only a count. Both pickFile and dropFile set the status to
// selecting and leave it there; selectCompleted or resetDocuments moves it to finished.
const Logger& logger() {
    static const Logger l(QStringLiteral("UploadService  "));
    return l;
}

// A PNG or JPEG image by its first bytes.
bool isPngOrJpeg(const QByteArray& bytes) {
    // Compares leading bytes only: empty or shorter input gives false, and a damaged image with a
    // valid start passes here and is left to the decoding step.
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")) ||
           bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
}

// Where the file picker opens: the folder of the last file picked or dropped, else the person's
// Documents folder, else the home folder.
QString startFolder() {
    const QString last = UploadService::instance().lastFolder;
    if (!last.isEmpty()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name a Documents folder that does not exist on disk, hence the check before it is
    // offered.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString folderOf(const QString& path) {
    // Works on the path text, so "/docs/a/x.pdf" gives "/docs/a" whether or not the file can be
    // read.
    return QFileInfo(path).absolutePath();
}

}  // namespace

UploadService& UploadService::instance() {
    static UploadService* service = new UploadService;  // kept until the program ends
    return *service;
}

// Fields are reset one by one on the same object, so references obtained earlier from instance()
// stay valid.
void UploadService::resetForTests() {
    UploadService& s = instance();
    s.status = SelectingStatusType::undefined;
    s.lastFolder.clear();
    s.imagesTooLarge = 0;
    s.lastImageTooLarge = 0;
    s._picking = false;
}

QCoro::Task<int> UploadService::pickFile() {
    TraceEvent trace(QStringLiteral("SRV.UPLOAD.PICK.FILE : "));
    trace.append(_picking);
    // The flag covers the dialog and the loading of the picked files after it, so a second call
    // during either returns 0 and leaves the status as it is.
    if (_picking) {
        trace.append("|NOOP");
        trace.traceCall(logger());
        co_return 0;
    }
    _picking = true;
    status = SelectingStatusType::selecting;
    int count = 0;
    try {
        auto call = FileDialogs::instance().openFiles(
            LocaleService::translate(QStringLiteral("modal.file.open.title")), startFolder());
        const std::optional<QStringList> picked = co_await std::move(call);
        if (!picked) {
            trace.append("|CANCEL");
        } else {
            trace.append(QStringLiteral("|SELECTED: ") + QString::number(picked->size()));
            // Files are read and added one after another, which keeps the dialog's order. Each has
            // its own try block: if the second of three throws, the third is still added and the
            // result is 2.
            for (const QString& path : *picked) {
                try {
                    // Set before the read, so a file that then fails still decides where the next
                    // dialog opens.
                    lastFolder = folderOf(path);
                    auto reading = PickedFile::readOffThread(path);
                    PickedFile file = co_await std::move(reading);
                    // Copied now because the trace needs the name after the file has been moved
                    // into the stack.
                    const QString name = file.name;
                    auto call = DocumentsStack::instance().addFile(std::move(file));
                    co_await std::move(call);
                    trace.append(QLatin1Char('|') + name);
                    ++count;
                } catch (const std::exception& e) {
                    trace.appendException(e, QStringLiteral("EXC1"));
                }
            }
            trace.append(QStringLiteral("|LOADED: ") + QString::number(count));
        }
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC2"));
        logger().severe(trace.toString());
    }
    // Reached after success, cancel and caught exceptions alike; a return added above without
    // clearing the flag would block later picks.
    _picking = false;
    trace.traceCall(logger());
    co_return count;
}

// The details are taken by value so that the list lives in the coroutine across its suspensions.
// The picking flag is not consulted, so a drop is accepted while the dialog is open.
QCoro::Task<int> UploadService::dropFile(DropDetails details) {
    TraceEvent trace(QStringLiteral("SRV.UPLOAD.DROP.FILE: "));
    status = SelectingStatusType::selecting;
    int count = 0;
    try {
        trace.append(QStringLiteral("SELECTED:") + QString::number(details.files.size()));
        for (const QString& path : details.files) {
            try {
                auto call = DocumentsStack::instance().addDropFile(path);
                co_await std::move(call);
                trace.append(QLatin1Char('|') + FileExtention::name(path));
                // Unlike in pickFile, the folder is remembered only once the file has been added.
                lastFolder = folderOf(path);
                ++count;
            } catch (const std::exception& e) {
                trace.appendException(e, QStringLiteral("EXC1"));
            }
        }
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC2"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
    co_return count;
}

// Changes only the status; the document stack is not touched.
QCoro::Task<> UploadService::resetDocuments() {
    TraceEvent trace(QStringLiteral("XXCONTENT.RESET.DOCUMENT: "));
    status = SelectingStatusType::finished;
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<int> UploadService::uploadSettingsImage() {
    TraceEvent trace(QStringLiteral("UPLOAD.SETTINGS.IMAGE: "));
    int result = 0;
    try {
        auto call = FileDialogs::instance().openImage(QStringLiteral("Loading..."));
        const std::optional<QString> chosen = co_await std::move(call);
        auto task = Clock::instance().sleep(std::chrono::milliseconds(100));
        co_await std::move(task);
        if (chosen) {
            auto reading = PickedFile::readOffThread(*chosen);
            const PickedFile file = co_await std::move(reading);
            // The throw goes to the catch at the end of this method, so an unreadable file is
            // logged as severe and gives 0.
            if (!file.bytes)
                throw std::runtime_error((*chosen + QStringLiteral(": ") + file.error).toStdString());
            trace.append(QLatin1Char('|') + file.name + QLatin1Char('|') +
                         QString::number(file.bytes->size()));
            // Size is tested before format, so an oversized file counts as too large even if it is
            // no image. Exactly kMaxImageBytes is still accepted.
            if (file.bytes->size() > kMaxImageBytes) {
                trace.append("|TO.BIG");
                lastImageTooLarge = file.bytes->size();
                ++imagesTooLarge;
            } else if (!isPngOrJpeg(*file.bytes)) {
                // Only PNG and JPEG images are taken, whatever the file is called.
                trace.append("|NOT.PNG.JPG");
            } else {
                // Sized once, here, for what a stamp shows: decoded and reduced on the pool. What the
                // editor saves, every view draws and a signature embeds is the reduced image.
                auto reducing = offThread([bytes = *file.bytes]() -> std::optional<QByteArray> {
                    try {
                        return StampImage::reduce(bytes);
                    } catch (const std::exception&) {
                        return std::nullopt;
                    }
                });
                const std::optional<QByteArray> reduced = co_await std::move(reducing);
                if (!reduced) {
                    // No picture, or more pixels than may be decoded: nothing changes.
                    trace.append("|NOT.READ");
                } else {
                    // Looked up after the last co_await, so the reference is not held across a
                    // suspension in which the working copy could change.
                    SignaturePreference& appearance = *Signer::instance().selected.workingCopy->preference;
                    appearance.uploadedImage = *reduced;
                    // Each accepted image gets a new key, even when the same picture is uploaded
                    // twice.
                    appearance.imgKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    result = 1;
                    trace.append(QStringLiteral("|OK|") + QString::number(reduced->size()));
                }
            }
        }
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
    co_return result;
}

}  // namespace velmora::standalone
