// The standalone document record.
#include "model/documents/standalone/multidoc_document.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/brand/assets.h"
#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "core/storage/file_extension.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/utils.h"
#include "model/documents/standalone/vistra_handle.h"

namespace velmora::standalone {
namespace {

// Keeps one standalone document's bytes, type flags, view bytes and names in step while it is
// loaded, signed and undone. Both loads set the path first, then take the bytes, and leave the
// size and the view bytes to one shared step. A signed copy replaces the bytes through
// useTemporary, and undoTemporary goes back to the bytes kept in unsignedBytes. Type and extension
// follow signedName when it is set, else name, and the flags change only when setTypeByName runs,
// so it has to follow a change of either name.
const Logger& logger() {
    static const Logger l(QStringLiteral("VelmoraDocument"));
    return l;
}

}  // namespace

MultidocDocument::MultidocDocument() : key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QCoro::Task<std::shared_ptr<MultidocDocument>> MultidocDocument::createEmpty() {
    auto placeholder = std::make_shared<MultidocDocument>();
    placeholder->bytes = readAsset(QStringLiteral("brand/assets/data/empty.pdf"));
    placeholder->size = placeholder->bytes->size();
    placeholder->isReal = false;
    placeholder->index = 0;
    co_return placeholder;
}

QCoro::Task<> MultidocDocument::overrideContentToView() {
    VLOG_FINE(logger(), QStringLiteral("CREATE.PDF.HANDLES.OVER |") + name + QLatin1Char('|') +
                            (bytes ? QString::number(bytes->size()) : QStringLiteral("null")) +
                            QLatin1Char('|') +
                            (bytesToView ? QString::number(bytesToView->size()) : QStringLiteral("null")) +
                            QLatin1Char('|') + fileExt());
    // Only the view bytes change here. The document's own `bytes` and `size` stay those of the
    // real file.
    bytesToView = readAsset(placeholderAssetFor(fileExt()));
    co_return;
}

// Needs the type flags and `bytes` set beforehand, so both loads call setFilePath and take the
// bytes first. The trace is held by reference and must live until this task has ended.
QCoro::Task<> MultidocDocument::loaded(TraceEvent& trace) {
    size = bytes ? bytes->size() : 0;
    trace.append(QStringLiteral("|S1:") + QString::number(size));
    trace.append("|READ");
    if (isPdf) {
        // A PDF carries no separate view bytes, so a placeholder left from an earlier content is
        // dropped.
        bytesToView.reset();
    } else {
        co_await overrideContentToView();
        trace.append("|READ.TO.VIEW");
    }
    trace.append(QStringLiteral("|S2:") + QString::number(size));
}

QCoro::Task<> MultidocDocument::loadFile(PickedFile file) {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.2: ") + file.name);
    std::exception_ptr unreadable;
    try {
        // Checked before anything is set, so an unreadable file leaves the path, name and flags of
        // the record as they were.
        if (!file.bytes)
            throw std::runtime_error(
                (file.name + QStringLiteral(" cannot be read: ") + file.error).toStdString());
        setFilePath(file.path);
        bytes = std::move(file.bytes);
        auto call = loaded(trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
        // Kept for raising only when the record holds no bytes. A failure after the bytes were
        // taken, such as in preparing the placeholder, is logged and the load still ends normally.
        // Raising waits until the trace has been written.
        if (!bytes) unreadable = std::current_exception();
    }
    trace.traceCall(logger());
    if (unreadable) std::rethrow_exception(unreadable);
}

QCoro::Task<> MultidocDocument::loadDropFile(QString dropped) {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.3: ") + FileExtention::name(dropped));
    std::exception_ptr unreadable;
    try {
        // A dropped folder (or anything but a regular file) is not a document.
        if (!QFileInfo(dropped).isFile())
            throw std::runtime_error((dropped + QStringLiteral(" is not a file")).toStdString());
        auto reading = PickedFile::readOffThread(dropped);
        PickedFile file = co_await std::move(reading);
        if (!file.bytes)
            throw std::runtime_error(
                (dropped + QStringLiteral(" cannot be read: ") + file.error).toStdString());
        // The path is set only after the read succeeded, since the read suspends and may fail.
        // From here on the steps are those of loadFile.
        setFilePath(dropped);
        bytes = std::move(file.bytes);
        auto call = loaded(trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
        if (!bytes) unreadable = std::current_exception();
    }
    trace.traceCall(logger());
    if (unreadable) std::rethrow_exception(unreadable);
}

void MultidocDocument::renewSourceName() {
    // The milliseconds are padded to six digits, so seconds of 30.123 are written as 30.123000Z,
    // followed by "-" and the name.
    sourceName = Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                 QStringLiteral("000Z-") + name;
}

void MultidocDocument::setFilePath(const QString& newPath) {
    path = newPath;
    // The name comes before the two calls below because both read it.
    name = FileExtention::name(newPath);
    renewSourceName();
    setTypeByName();
}

void MultidocDocument::setTypeByName() {
    // The signed name decides first: a.pdf signed as a.pdf.p7m counts as P7M and no longer as PDF.
    // Only the last ending counts, so at most one of the three flags is set.
    const QString shown = (signedName.isEmpty() ? name : signedName).toLower();
    isPdf = shown.endsWith(QLatin1String(".pdf"));
    isP7m = shown.endsWith(QLatin1String(".p7m"));
    isXml = shown.endsWith(QLatin1String(".xml"));
}

QString MultidocDocument::fileExt() const {
    return FileExtention::ext(signedName.isEmpty() ? name : signedName).toLower();
}

QString MultidocDocument::filePath() const {
    // Accepts both kinds of separator. A path without any gives just "/".
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return (cut < 0 ? QString() : path.left(cut)) + QLatin1Char('/');
}

QString MultidocDocument::getFileNameCompact(int max) const {
    const QString shown = signedName.isEmpty() ? name : signedName;
    if (max >= shown.size()) return shown;
    const QString e = fileExt();
    // The 4 stands for the three dots and the one character by which the result stays below max.
    // With max 20, quarterly-report-2023.pdf keeps 20 - 4 - 4 = 12 characters and becomes
    // "quarterly-re....pdf", 19 long.
    const int keep = max - static_cast<int>(e.size()) - 4;
    // No room is left for dots and extension, so the name is simply cut. With ".pdf" this happens
    // for a max of 8 or less.
    if (keep <= 0) return shown.left(max - 1);
    return shown.left(keep) + QStringLiteral("...") + e;
}

QCoro::Task<bool> MultidocDocument::useTemporary() {
    TraceEvent trace(QStringLiteral("USE.TEMPORARY: "));
    trace.append(existTemporary());
    // Stays true when there is no temporary copy and when the copy changed during the read. Only
    // an exception turns it false.
    bool used = true;
    if (existTemporary()) {
        try {
            trace.append("|1");
            // Remembers which copy is being read, because temporaryPath may change while this
            // coroutine is suspended. The worker gets its own copy of the path and never touches
            // the document.
            const QString copy = temporaryPath;
            auto reading = offThread([path = copy] {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error(
                        (path + QStringLiteral(": ") + file.errorString()).toStdString());
                QByteArray content = file.readAll();
                // A copy read only in part is no signed document: the bytes in memory stay.
                if (file.error() != QFileDevice::NoError)
                    throw std::runtime_error(
                        (path + QStringLiteral(": ") + file.errorString()).toStdString());
                return content;
            });
            QByteArray content = co_await std::move(reading);
            trace.append("|2");
            // Undone, closed or signed again while the copy was read: the document holds what it holds
            // now, and the content read is no longer its own.
            if (temporaryPath == copy) {
                bytes = std::move(content);
                trace.append("|3");
                size = bytes->size();
                trace.append("|4");
            } else {
                trace.append("|CHANGED");
            }
            trace.traceCall(logger());
        } catch (const std::exception& e) {
            used = false;
            trace.appendException(e);
            logger().severe(QStringLiteral("SIGNANDRELOAD.LOADED.ERROR ") + QString::fromUtf8(e.what()));
        }
    }
    trace.append("|5");
    trace.traceCall(logger());
    co_return used;
}

QCoro::Task<bool> MultidocDocument::undoTemporary() {
    // Nothing was signed, so there is nothing to undo and that counts as success.
    if (!existTemporary() && !signed_) co_return true;
    VLOG_FINE(logger(),
              QStringLiteral("BLC.OMN.UNDO.DOC.1 ") + QString::number(size) + QLatin1Char(' ') + path);
    if (!unsignedBytes) {
        logger().severe(QStringLiteral("UNDO.LOADED.ERROR no unsigned content is kept for ") + name);
        co_return false;
    }
    try {
        bytes = unsignedBytes;
        size = bytes->size();
        VLOG_FINE(logger(),
                  QStringLiteral("BLC.OMN.UNDO.DOC.2 ") + QString::number(size) + QLatin1Char(' ') + path);
        // No kept bytes means "not signed since opened or saved", the state the document is now
        // back in.
        unsignedBytes.reset();
        // Clearing the path also makes a useTemporary still reading that copy discard its result,
        // as its comparison then fails.
        temporaryPath.clear();
        // Has to precede setTypeByName, which would otherwise still judge by the signed name and
        // leave a.pdf flagged as P7M.
        signedName.clear();
        // What the analysis found in the signed bytes does not describe the unsigned ones.
        pkcs7.reset();
        levels = -1;
        setTypeByName();
        // The unsigned bytes are shown afresh: whether they can be opened is learnt again.
        viewFailure.reset();
        if (isPdf)
            bytesToView.reset();
        else
            co_await overrideContentToView();
        VLOG_FINE(logger(),
                  QStringLiteral("BLC.OMN.UNDO.DOC.3 ") + QString::number(size) + QLatin1Char(' ') + path);
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("UNDO.LOADED.ERROR ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QString MultidocDocument::getSignedPdfName() const {
    const QString e = fileExt();
    // A longer extension would make the count below negative, for which QString::left returns the
    // whole name.
    if (e.size() > name.size()) return name;
    // The extension comes out lower-cased: Plan.PDF gives Plan-signed.pdf.
    return name.left(name.size() - e.size()) + QStringLiteral("-signed") + e;
}

QString MultidocDocument::getSignedP7mParallel() const {
    // Named from the document's own name: "-signed" goes before its content's extension, inside its
    // ".p7m" levels. The levels are those of the envelope signed beside its signers: the signed copy while
    // it is not saved (a nested signature before this one added a level), else the file.
    const auto levelsOff = [](QString text, int& levels) {
        levels = 0;
        // The size check keeps a name that is nothing but ".p7m" from becoming empty.
        while (text.size() > 4 && text.right(4).toLower() == QLatin1String(".p7m")) {
            text.chop(4);
            ++levels;
        }
        return text;
    };
    int levels = 0;
    // Only the level count is wanted from this call. With name a.pdf.p7m and signed name
    // a.pdf.p7m.p7m it is 2, the content name below is a.pdf, and the result is
    // a-signed.pdf.p7m.p7m.
    levelsOff(signedName.isEmpty() ? name : signedName, levels);
    int ownLevels = 0;
    const QString content = levelsOff(name, ownLevels);
    // Taken from the stripped name, since fileExt would answer ".p7m" for an envelope.
    const QString e2 = FileExtention::ext(content).toLower();
    return content.left(content.size() - e2.size()) + QStringLiteral("-signed") + e2 +
           QStringLiteral(".p7m").repeated(levels);
}

QString MultidocDocument::getFileNameLevel(int count) const {
    QString s = name;
    // Passes beyond the last ".p7m" change nothing, so a count that is too high does no harm:
    // a.pdf.p7m with count 3 gives a.pdf.
    for (int i = 0; i < count; ++i)
        if (s.toLower().endsWith(QLatin1String(".p7m")) && s.size() > 4) s.chop(4);
    return s;
}

QString MultidocDocument::getFileRealNameLevel(int level, int count) const {
    QString s = Utils::removeExtensions(name, QStringLiteral("p7m"));
    // Adds count - level endings: a.pdf.p7m.p7m with level 1 and count 2 gives a.pdf.p7m. A level
    // at or above count adds none.
    for (int i = level; i < count; ++i) s += QStringLiteral(".p7m");
    return s;
}

}  // namespace velmora::standalone
