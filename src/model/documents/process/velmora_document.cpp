// The process document record.
#include "model/documents/process/velmora_document.h"

#include <QFile>
#include <QUuid>
#include <atomic>

#include "core/brand/assets.h"
#include "core/logging/trace_event.h"
#include "core/storage/file_extension.h"
#include "core/storage/signed_files.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/spare_buffer.h"
#include "model/store/shared/store_service.h"

namespace velmora::process {
namespace {

// Keeps a document's content, names and view state, and moves content out of memory when a budget
// shared by the documents is exceeded. Each load sets the name first, then passes the content to
// setContent, then lets loaded choose what is there to view. setContent counts the bytes and, past
// the budget, writes them to a temporary file and lets go of them unless they are held.
// holdContent reads them back, and they stay until the last ContentHold is released.
// ContentAccount carries the counted share and the file, and gives up both when destroyed.
const Logger& logger() {
    static const Logger l(QStringLiteral("VelmoraDocument"));
    return l;
}

// The sum of the accounts' `counted` shares; atomic, as is the budget it is compared with.
std::atomic<qint64> g_heldBytes = 0;
std::atomic<qint64> g_budget = VelmoraDocument::kMemoryBudget;

// A whole file read on a worker: its bytes, or the system's reason.
struct FileRead {
    std::optional<QByteArray> content;
    QString error;
};

QCoro::Task<FileRead> readWholeFile(QString path) {
    auto reading = offThread([path] {
        FileRead read;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            read.error = file.errorString();
            return read;
        }
        QByteArray content = file.readAll();
        // readAll returns what it got before a failure, so a cut-off read shows only in the file's
        // error; such content is not passed on.
        if (file.error() != QFileDevice::NoError)
            read.error = file.errorString();
        else
            read.content = std::move(content);
        return read;
    });
    co_return co_await std::move(reading);
}

}  // namespace

// A random key, so two records of the same file stay distinct.
VelmoraDocument::VelmoraDocument() : key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The source is left with a zero share and no path, so its destructor neither lowers the total
// again nor deletes the file that now belongs here.
VelmoraDocument::ContentAccount::ContentAccount(ContentAccount&& other) noexcept
    : counted(std::exchange(other.counted, 0)), file(std::exchange(other.file, QString())) {}

// Gives up its own share and file before taking the other's; the self check keeps an account from
// deleting the file it is about to keep.
VelmoraDocument::ContentAccount& VelmoraDocument::ContentAccount::operator=(ContentAccount&& other) noexcept {
    if (this != &other) {
        g_heldBytes -= counted;
        dropFile();
        counted = std::exchange(other.counted, 0);
        file = std::exchange(other.file, QString());
    }
    return *this;
}

VelmoraDocument::ContentAccount::~ContentAccount() {
    g_heldBytes -= counted;
    dropFile();
}

void VelmoraDocument::ContentAccount::dropFile() {
    if (file.isEmpty()) return;
    // A file a viewer still has open on a system that keeps it stays named in the journal: the run's end
    // or the next start removes it.
    QFile::remove(file);
    // Forgotten even if the removal failed, so a second call does nothing.
    file.clear();
}

qint64 VelmoraDocument::heldBytes() {
    return g_heldBytes.load();
}

// A negative value restores the built-in budget.
void VelmoraDocument::setMemoryBudgetForTests(qint64 budget) {
    g_budget = budget < 0 ? kMemoryBudget : budget;
}

// Adds only the change since the last count: a share of 300 that is now 100 lowers the total by
// 200, and a repeated call changes nothing. Call it after changing `bytes`, or the total drifts.
void VelmoraDocument::countBytes() {
    const qint64 now = bytes ? bytes->size() : 0;
    g_heldBytes += now - _account.counted;
    _account.counted = now;
}

QCoro::Task<> VelmoraDocument::setContent(QByteArray content) {
    _account.dropFile();
    _contentFileError.clear();
    bytes = std::move(content);
    // Kept apart from the bytes, so the size is still known once they have left memory.
    size = bytes->size();
    countBytes();
    // The total of all accounts decides, not this document's size: with a budget of 100 and 90
    // held elsewhere, 20 new bytes make 110 and go to a file. Exactly 100 stays in memory.
    if (heldBytes() <= g_budget.load()) co_return;
    // Past the budget: the content goes to a file of the program's own, written on a worker. Where it
    // cannot, it stays in memory: nothing is lost for the bound.
    const QString folder = shared::StoreService::instance().temporaryFolder();
    if (folder.isEmpty()) {
        logger().severe(QStringLiteral("CONTENT.FILE.ERROR no temporary folder; kept in memory: ") +
                        fileName);
        _contentFileError = QStringLiteral("no temporary folder");
        co_return;
    }
    const quint64 generation = ++_generation;
    struct Written {
        QString path;
        QString error;
    };
    // The worker gets its own copies of the folder, name and content, since the document may
    // change while it runs. A failure to write comes back as text in `error`.
    auto writing = offThread([folder, name = fileName, kept = *bytes]() mutable {
        Written written;
        try {
            written.path = signed_files::writeTemporaryCopy(folder, name, kept);
        } catch (const std::exception& e) {
            written.error = QString::fromUtf8(e.what());
        }
        // Let go before the caller goes on: the bytes are then its alone.
        kept = QByteArray();
        return written;
    });
    const Written written = co_await std::move(writing);
    if (!written.error.isEmpty()) {
        logger().severe(QStringLiteral("CONTENT.FILE.ERROR kept in memory: ") + written.error);
        if (generation == _generation) _contentFileError = written.error;
        co_return;
    }
    // A newer content set meanwhile has its own place.
    if (generation != _generation) {
        QFile::remove(written.path);
        co_return;
    }
    _account.file = written.path;
    // Someone holding the content still needs it in memory; the last release drops it then, as the
    // file is already recorded.
    if (_holds == 0) {
        // Their memory may serve the next document of a case (SpareBuffer).
        SpareBuffer::keep(std::move(*bytes));
        // Moving from the array leaves the optional filled; only the reset makes the share count
        // as zero and lets holdContent see that it must read the file.
        bytes.reset();
        countBytes();
    }
}

// Counts a holder on the document without owning it, so the document must outlive the hold. A null
// document makes an empty hold.
VelmoraDocument::ContentHold::ContentHold(VelmoraDocument* document) : _document(document) {
    if (_document) ++_document->_holds;
}

// The hold passes over without touching the count; the emptied source releases nothing.
VelmoraDocument::ContentHold::ContentHold(ContentHold&& other) noexcept
    : _document(std::exchange(other._document, nullptr)) {}

VelmoraDocument::ContentHold& VelmoraDocument::ContentHold::operator=(ContentHold&& other) noexcept {
    if (this != &other) {
        release();
        _document = std::exchange(other._document, nullptr);
    }
    return *this;
}

VelmoraDocument::ContentHold::~ContentHold() {
    release();
}

// The pointer is cleared first, so releasing twice lowers the count once. With two holds, the
// first release goes from 2 to 1 and keeps the bytes, the second reaches 0 and drops them, but
// only if a file has them: otherwise they are the only copy.
void VelmoraDocument::ContentHold::release() {
    VelmoraDocument* document = std::exchange(_document, nullptr);
    if (!document || --document->_holds > 0 || !document->contentInFile()) return;
    document->bytes.reset();
    document->countBytes();
}

QCoro::Task<VelmoraDocument::ContentHold> VelmoraDocument::holdContent() {
    // Taken before the read, so that another hold ending meanwhile cannot be the last one and drop
    // the bytes.
    ContentHold hold(this);
    if (!bytes && contentInFile()) {
        const QString path = _account.file;
        auto call = readWholeFile(path);
        const FileRead read = co_await std::move(call);
        // During the read another hold may have brought the bytes back, or new content may have
        // replaced the file; what was read is then discarded. After a failed read the hold is
        // still returned, so callers must check `bytes`.
        if (!read.content)
            logger().severe(QStringLiteral("CONTENT.READ.ERROR ") + path + QStringLiteral(": ") + read.error);
        else if (!bytes && _account.file == path) {
            bytes = std::move(*read.content);
            countBytes();
        }
    }
    co_return hold;
}

QCoro::Task<std::shared_ptr<VelmoraDocument>> VelmoraDocument::createEmpty() {
    auto placeholder = std::make_shared<VelmoraDocument>();
    // Set directly, not through setContent: the placeholder is neither counted here nor moved to a
    // file.
    placeholder->bytes = readAsset(QStringLiteral("brand/assets/data/empty.pdf"));
    placeholder->size = placeholder->bytes->size();
    placeholder->isDocument = false;
    placeholder->index = 0;
    co_return placeholder;
}

// The time makes the name differ from one renewal to the next for the same file. Milliseconds are
// padded to six digits: .123 becomes .123000Z, followed by a dash and the file name.
void VelmoraDocument::renewViewName() {
    viewName = Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
               QStringLiteral("000Z-") + fileName;
}

// The file name is set first because the view name and the type are both derived from it.
void VelmoraDocument::setFilePath(const QString& newPath) {
    path = newPath;
    fileName = FileExtention::name(newPath);
    renewViewName();
    setTypeByName();
}

// The signed name decides when there is one, and only its ending counts: contract.pdf signed as
// contract.pdf.p7m is a P7M, not a PDF.
void VelmoraDocument::setTypeByName() {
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

// Cuts at the last separator of either style and ends with a slash: /docs/a.pdf gives /docs/, and
// a bare name gives just a slash.
QString VelmoraDocument::filePath() const {
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return (cut < 0 ? QString() : path.left(cut)) + QLatin1Char('/');
}

// With the extension .pdf, contract.pdf becomes contract-signed.pdf. The extension may come from
// the signed name and so be longer than the file name, which is then returned unchanged.
QString VelmoraDocument::getSignedPdfName() const {
    const QString e = fileExt();
    if (e.size() > fileName.size()) return fileName;
    return fileName.left(fileName.size() - e.size()) + QStringLiteral("-signed") + e;
}

// Takes off up to `levels` envelope endings: a.pdf.p7m.p7m gives a.pdf for 2 and also for 5. A
// name that is only .p7m stays, so the result is not emptied.
QString VelmoraDocument::getFileNameLevel(int levels) const {
    QString name = fileName;
    for (int i = 0; i < levels; ++i)
        if (name.toLower().endsWith(QLatin1String(".p7m")) && name.size() > 4) name.chop(4);
    return name;
}

void VelmoraDocument::setPkcs7(std::optional<Pkcs7> envelope) {
    pkcs7 = std::move(envelope);
    // Only an enveloped PDF is viewed from inside its envelope; for data.xml.p7m the envelope is
    // stored and viewBytes stays as it was.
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
    // Content loaded under an empty name got a placeholder to view; now that the name makes it a
    // PDF, the placeholder must go.
    if (isPdf) viewBytes.reset();
}

void VelmoraDocument::rendered(bool flag) {
    VLOG_FINE(logger(), QStringLiteral("DOCUMENT.RENDERING.SET.RENDERED ") +
                            (flag ? QStringLiteral("true") : QStringLiteral("false")));
    isRendered = flag;
    // Going back to unrendered gives a new view name. Once rendered, the page count comes from the
    // viewer's controller; without one the earlier count stays.
    if (!flag)
        renewViewName();
    else if (vistraHandle && vistraHandle->controller)
        pageCount = vistraHandle->controller->pageCount();
}

// Pages count from 1: of 3 pages, page 1 has only a next and page 3 only a previous. The page is
// not checked against the range, and the flags use the page count of this moment, so set that
// first.
void VelmoraDocument::setPageSelected(int page) {
    pageSelected = page;
    hasPreviousPage = page > 1;
    hasNextPage = page < pageCount;
}

QCoro::Task<> VelmoraDocument::useTemporary() {
    if (!existTemporary()) co_return;
    // The signed copy is as large as its document: it is read on a worker thread, so the window keeps
    // responding meanwhile.
    const QString path = tempPath;
    auto call = readWholeFile(path);
    FileRead read = co_await std::move(call);
    // A failed read ends here, before setContent, so the document keeps the content it had.
    if (!read.content) {
        logger().severe(QStringLiteral("SIGNANDRELOAD.LOADED.ERROR ") + path + QStringLiteral(": ") +
                        read.error);
        co_return;
    }
    try {
        auto call = setContent(std::move(*read.content));
        co_await std::move(call);
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("SIGNANDRELOAD.LOADED.ERROR ") + QString::fromUtf8(e.what()));
    }
}

// Needs the type flags set by the name. A PDF gets no separate view bytes, other types get a
// placeholder. The trace is used after a suspension, so it must live until this ends; the callers
// keep it in their own frame and wait.
QCoro::Task<> VelmoraDocument::loaded(TraceEvent* trace) {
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
        // Comes before the content: setContent names the temporary file after fileName, and loaded
        // goes by the type.
        setFilePath(file.path);
        if (!file.bytes)
            throw std::runtime_error(
                (file.name + QStringLiteral(" cannot be read: ") + file.error).toStdString());
        auto call = setContent(std::move(*file.bytes));
        co_await std::move(call);
        auto task = loaded(&trace);
        // Failures are logged, not passed on: the caller sees a normal end, with the new name and
        // type already set.
        co_await std::move(task);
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
        // Strict decoding: one stray character rejects the whole text instead of being skipped,
        // which would give altered content.
        auto decoded =
            QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw std::runtime_error("The document's content is not Base64");
        auto call = setContent(std::move(*decoded));
        co_await std::move(call);
        auto task = loaded(&trace);
        co_await std::move(task);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
}

QCoro::Task<> VelmoraDocument::loadContent(QString name, QByteArray content) {
    // The size is noted here because the content is moved away below.
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.LOAD.DOCUMENT.4: ") + QString::number(content.size()));
    try {
        setFilePath(name);
        auto call = setContent(std::move(content));
        co_await std::move(call);
        auto task = loaded(&trace);
        co_await std::move(task);
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    trace.traceCall(logger());
}

QCoro::Task<> VelmoraDocument::overrideContentToView() {
    // Replaces only what is viewed; the document's own bytes stay untouched.
    viewBytes = readAsset(placeholderAssetFor(fileExt()));
    co_return;
}

QString VelmoraDocument::trace() const {
    QStringList parts;
    // With no content the line has five fields, starting with 0; otherwise six, the third being
    // the head, which is empty for content kept in a file.
    if (!bytes && !contentInFile()) {
        parts << QStringLiteral("0") << fileName;
    } else {
        // The first bytes tell a PDF ("%PDF") from other content; control characters would break the line.
        // A content kept in a file is not read for it.
        QString head = bytes ? QString::fromLatin1(bytes->left(4)) : QString();
        for (QChar& c : head)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('.');
        parts << QString::number(bytes ? bytes->size() : size) << fileName << head;
    }
    parts << fileWithoutExt() << fileExt() << filePath();
    return parts.join(QLatin1Char('|'));
}

}  // namespace velmora::process
