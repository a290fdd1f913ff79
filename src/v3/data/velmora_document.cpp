// The process document record.
#include "v3/data/velmora_document.h"

#include <QFile>
#include <QUuid>

#include "helpers/services/documents/file_extention.h"
#include "helpers/utils/assets.h"
#include "helpers/utils/clock.h"
#include "helpers/utils/off_thread.h"
#include "helpers/utils/trace_event.h"

namespace velmora::process {
namespace {

// Keeps one document's names, type flags, bytes and view bytes in step. Each load sets the path
// first, which settles the file name, viewer name and type flags, then stores the bytes and ends
// in loaded(), which uses those flags to choose between the PDF itself and a placeholder. Standard
// exceptions on the way are caught and logged, so a caller learns of a failed load only from the
// state left behind. A signed name, when set, takes precedence over the file name for the type and
// the extension.
const Logger& logger() {
    static const Logger l(QStringLiteral("VelmoraDocument"));
    return l;
}

}  // namespace

VelmoraDocument::VelmoraDocument() : key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QCoro::Task<std::shared_ptr<VelmoraDocument>> VelmoraDocument::createEmpty() {
    auto placeholder = std::make_shared<VelmoraDocument>();
    placeholder->bytes = readAsset(QStringLiteral("brand/assets/data/empty.pdf"));
    placeholder->size = placeholder->bytes->size();
    placeholder->isDocument = false;
    // Set directly, because setIndex() would give this nameless placeholder the name
    // "document-0.pdf".
    placeholder->index = 0;
    co_return placeholder;
}

void VelmoraDocument::renewViewName() {
    // The clock text ends in milliseconds and the literal pads it to six digits, so 05.678 with
    // "a.pdf" ends in "05.678000Z-a.pdf". Two renewals within one millisecond give the same name.
    viewName = Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
               QStringLiteral("000Z-") + fileName;
}

void VelmoraDocument::setFilePath(const QString& newPath) {
    path = newPath;
    fileName = FileExtention::name(newPath);
    // The file name must be set before this call and the next, as both read it.
    renewViewName();
    setTypeByName();
}

void VelmoraDocument::setTypeByName() {
    // Only the last ending counts: "a.pdf.p7m" is a P7M, not a PDF.
    const QString shown = (signedName.isEmpty() ? fileName : signedName).toLower();
    if (shown.endsWith(QLatin1String(".pdf"))) {
        isPdf = true, isP7m = false, isXml = false;
    } else if (shown.endsWith(QLatin1String(".p7m"))) {
        isPdf = false, isP7m = true, isXml = false;
    } else if (shown.endsWith(QLatin1String(".xml"))) {
        isPdf = false, isP7m = false, isXml = true;
    } else {
        isPdf = false, isP7m = false;
    }
}

QString VelmoraDocument::fileExt() const {
    return FileExtention::ext(signedName.isEmpty() ? fileName : signedName).toLower();
}

QString VelmoraDocument::fileWithoutExt() const {
    return FileExtention::nameWithoutExt(signedName.isEmpty() ? fileName : signedName);
}

QString VelmoraDocument::filePath() const {
    // Both separators are accepted, whichever comes last. "C:\x\a.pdf" gives "C:\x/", and a bare
    // "a.pdf" gives "/".
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return (cut < 0 ? QString() : path.left(cut)) + QLatin1Char('/');
}

QString VelmoraDocument::getSignedPdfName() const {
    const QString e = fileExt();
    if (e.size() > fileName.size()) return fileName;
    // The stem comes from the file name, never the signed name, so a second signing of "a.pdf"
    // gives "a-signed.pdf" again, not a doubled suffix. The extension comes back lower-cased:
    // "A.PDF" becomes "A-signed.pdf".
    return fileName.left(fileName.size() - e.size()) + QStringLiteral("-signed") + e;
}

QString VelmoraDocument::getFileNameLevel(int levels) const {
    QString name = fileName;
    // With 2 levels "a.pdf.p7m.p7m" becomes "a.pdf"; further levels change nothing. A name that is
    // just ".p7m" stays whole.
    for (int i = 0; i < levels; ++i)
        if (name.toLower().endsWith(QLatin1String(".p7m")) && name.size() > 4) name.chop(4);
    return name;
}

void VelmoraDocument::setPkcs7(std::optional<Pkcs7> envelope) {
    pkcs7 = std::move(envelope);
    // Goes by the file name, not the signed name. Other documents keep their view bytes, such as
    // the placeholder that loading put there.
    if (!fileName.toLower().endsWith(QLatin1String(".pdf.p7m"))) return;
    if (!pkcs7) {
        viewBytes.reset();
        return;
    }
    try {
        viewBytes = pkcs7->encapsulatedContent();
    } catch (const std::exception&) {
        // A damaged content leaves the bytes to show as they were.
    }
}

void VelmoraDocument::setIndex(int newIndex) {
    index = newIndex;
    if (!fileName.isEmpty()) return;
    // The name from outside left nothing usable: the document still needs a name for its keys and its
    // saved copies.
    fileName = QStringLiteral("document-%1.pdf").arg(index);
    renewViewName();
    setTypeByName();
    // Loading under an empty name found no PDF and stored a placeholder to show. Now that the
    // document counts as a PDF, that placeholder has to go.
    if (isPdf) viewBytes.reset();
}

void VelmoraDocument::rendered(bool flag) {
    VLOG_FINE(logger(), QStringLiteral("DOCUMENT.RENDERING.SET.RENDERED ") +
                            (flag ? QStringLiteral("true") : QStringLiteral("false")));
    // The page count keeps its earlier value when the flag is cleared or there is no viewer
    // controller to ask.
    isRendered = flag;
    if (!flag)
        renewViewName();
    else if (vistraHandle && vistraHandle->controller)
        pageCount = vistraHandle->controller->pageCount();
}

// Works from the current page count, so rendered() has to come first; a later change of the count
// does not refresh the two flags. With 3 pages, page 3 has a previous page and no next one. The
// page number is stored without a range check.
void VelmoraDocument::setPageSelected(int page) {
    pageSelected = page;
    hasPreviousPage = page > 1;
    hasNextPage = page < pageCount;
}

QCoro::Task<> VelmoraDocument::useTemporary() {
    if (!existTemporary()) co_return;
    // The signed copy is as large as its document: it is read on a worker thread, so the window keeps
    // responding meanwhile.
    struct CopyRead {
        std::optional<QByteArray> content;
        QString error;
    };
    // The worker gets its own copy of the path and returns a plain result, so it never touches the
    // document while the caller is suspended.
    auto reading = offThread([path = tempPath] {
        CopyRead read;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            read.error = file.errorString();
            return read;
        }
        QByteArray content = file.readAll();
        // readAll() returns whatever it got before an error, so the error is checked separately;
        // otherwise a partial copy would pass for the whole file.
        if (file.error() != QFileDevice::NoError)
            read.error = file.errorString();
        else
            read.content = std::move(content);
        return read;
    });
    // Copied before the wait, so the log names the file that was read even if tempPath changes
    // meanwhile.
    const QString path = tempPath;
    CopyRead read = co_await std::move(reading);
    if (!read.content) {
        logger().severe(QStringLiteral("SIGNANDRELOAD.LOADED.ERROR ") + path + QStringLiteral(": ") +
                        read.error);
        co_return;
    }
    // Reached only after a complete read. The view bytes are left as they are.
    bytes = std::move(*read.content);
    size = bytes->size();
}

QCoro::Task<> VelmoraDocument::loaded(TraceEvent* trace) {
    // Needs bytes to hold a value and the type flags to be set already. The size is that of the
    // content, also when a placeholder is what gets shown.
    size = bytes->size();
    trace->append(QStringLiteral("|S1:") + QString::number(size) + QStringLiteral("|READ"));
    if (isPdf) {
        viewBytes.reset();
    } else {
        co_await overrideContentToView();
        trace->append("|READ.TO.VIEW");
    }
    trace->append(QStringLiteral("|S2:") + QString::number(size));
}

QCoro::Task<> VelmoraDocument::loadFile(PickedFile file) {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.2: ") + file.name);
    try {
        setFilePath(file.path);
        // The path and names are set by now, so an unreadable file still shows up under its name,
        // with its bytes as they were before.
        if (!file.bytes)
            throw std::runtime_error(
                (file.name + QStringLiteral(" cannot be read: ") + file.error).toStdString());
        bytes = std::move(file.bytes);
        co_await loaded(&trace);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
}

QCoro::Task<> VelmoraDocument::loadB64Stream(QString name, QString base64) {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.4: ") + QString::number(base64.size()));
    try {
        setFilePath(name);
        // Decoding is strict: an illegal character fails the load instead of being skipped, and
        // the bytes then stay unchanged.
        auto decoded =
            QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw std::runtime_error("The document's content is not Base64");
        bytes = std::move(*decoded);
        co_await loaded(&trace);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
}

QCoro::Task<> VelmoraDocument::loadContent(QString name, QByteArray content) {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.4: ") + QString::number(content.size()));
    try {
        setFilePath(name);
        bytes = std::move(content);
        co_await loaded(&trace);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
}

QCoro::Task<> VelmoraDocument::overrideContentToView() {
    viewBytes = readAsset(placeholderAssetFor(fileExt()));
    // Nothing is awaited here; this statement is what makes the function a coroutine that can
    // return a task.
    co_return;
}

QString VelmoraDocument::trace() const {
    QStringList parts;
    // The line has one field fewer without bytes: "0|a.pdf|a|.pdf|/" against
    // "1200|a.pdf|%PDF|a|.pdf|/" for a PDF of 1200 bytes.
    if (!bytes) {
        parts << QStringLiteral("0") << fileName;
    } else {
        // The first bytes tell a PDF ("%PDF") from other content; control characters would break the line.
        QString head = QString::fromLatin1(bytes->left(4));
        for (QChar& c : head)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('.');
        parts << QString::number(bytes->size()) << fileName << head;
    }
    parts << fileWithoutExt() << fileExt() << filePath();
    return parts.join(QLatin1Char('|'));
}

}  // namespace velmora::process
