// The process document stack.
#include "process/documents/stack_service.h"

#include <algorithm>

#include "core/bloc/launch.h"
#include "core/logging/trace_event.h"
#include "model/process_platform/calvix_document.h"
#include "model/process_platform/calvix_exception.h"

namespace velmora::process {
namespace {

// Keeps the process documents in one ordered list shared by the whole program, adds to it and
// records which document is selected. A picked file is loaded to its end before it joins the list,
// while a case document joins as soon as its load has started; addCalvixDocLoaded then also waits
// for the content. Both routes end in append, right after the new document has taken the list's
// current size as its index. Lookups scan from the front, and the selection is a copied key and
// index, so it points at no document and outlives a change of the list.
const Logger& logger() {
    static const Logger l(QStringLiteral("StackService  "));
    return l;
}

// Runs a case document's load to its end while the document stays alive.
QCoro::Task<> loadCaseDocument(std::shared_ptr<VelmoraDocument> document, QString name, QString base64) {
    // The by-value pointer sits in this coroutine's frame until the await ends, so clearing the
    // list meanwhile cannot destroy the document under its own load.
    auto call = document->loadB64Stream(std::move(name), std::move(base64));
    co_await std::move(call);
}

QCoro::Task<> loadDecodedCaseDocument(std::shared_ptr<VelmoraDocument> document, QString name,
                                      QByteArray content) {
    auto call = document->loadContent(std::move(name), std::move(content));
    co_await std::move(call);
}

}  // namespace

StackService::StackService() {
    VLOG_FINE(logger(), QStringLiteral("INSTANCED"));
}

StackService& StackService::instance() {
    static StackService* service = new StackService;  // kept until the program ends
    return *service;
}

// Unlike reset(), this leaves no placeholder: the next document added takes index 0 and the render
// counts skip it. A test that needs real documents from index 1 awaits reset() first.
void StackService::resetForTests() {
    StackService& s = instance();
    s.documents.clear();
    s.selectedKey.clear();
    s.selectedIndex = 0;
    s.lastAddedCount = 0;
    s.firstSignedKey.clear();
    s.hasPrevious = s.hasNext = false;
}

QCoro::Task<> StackService::reset() {
    // Made before the list is touched: if this throws, the old stack stays whole, and while it is
    // awaited other code still sees the old documents. The clear and the push below run without a
    // suspension between them.
    std::shared_ptr<VelmoraDocument> placeholder = co_await VelmoraDocument::createEmpty();
    documents.clear();
    documents.push_back(std::move(placeholder));
    const QString count = QString::number(numActiveDoc());
    VLOG_FINE(logger(),
              QStringLiteral("RESET.STACK ") + count + QLatin1Char('|') + count + QLatin1Char('|') + count);
}

QCoro::Task<VelmoraDocument*> StackService::addFile(PickedFile file) {
    TraceEvent trace(QStringLiteral("XXCONTENT.UPLOAD.YYY.ADD.FILE: "));
    // The name goes into the trace now because the file is moved into the load below.
    trace.append(QLatin1Char('|') + file.name);
    try {
        auto document = std::make_shared<VelmoraDocument>();
        auto call = document->loadFile(std::move(file));
        co_await std::move(call);
        // Taken after the load, since other documents may have joined during the await. With the
        // placeholder and two documents the size is 3, so this one gets index 3, its position once
        // appended. Keep any await out from between this line and append.
        document->setIndex(numActiveDoc());
        trace.append("|LOADED");
        co_return append(std::move(document), trace);
    } catch (const std::exception& e) {
        trace.appendException(e);
        trace.traceCall(logger());
        throw;
    }
}

VelmoraDocument* StackService::addCalvixDoc(const CalvixDocument& caseDocument) {
    // The lambda is a plain function run before addCaseDocument returns, and loadCaseDocument
    // takes its strings by value, so the captured reference is not used by the running load.
    return addCaseDocument(caseDocument, [&caseDocument](const std::shared_ptr<VelmoraDocument>& document) {
        return loadCaseDocument(document, caseDocument.name, caseDocument.contentB64);
    });
}

VelmoraDocument* StackService::addCalvixDoc(const CalvixDocument& caseDocument, QByteArray content) {
    return addCaseDocument(
        caseDocument, [&caseDocument, &content](const std::shared_ptr<VelmoraDocument>& document) {
            return loadDecodedCaseDocument(document, caseDocument.name, std::move(content));
        });
}

// The entry is taken by value because its name is read again after the await, when a caller's
// object could be gone.
QCoro::Task<VelmoraDocument*> StackService::addCalvixDocLoaded(CalvixDocument caseDocument,
                                                               QByteArray content) {
    // Kept alive here while its content is set, whatever happens to the stack meanwhile.
    std::shared_ptr<VelmoraDocument> document;
    std::optional<QCoro::Task<>> loading;
    VelmoraDocument* added =
        addCaseDocument(caseDocument, [&](const std::shared_ptr<VelmoraDocument>& made) -> QCoro::Task<> {
            document = made;
            // Started here and awaited below: the content's place is settled before the next download.
            loading.emplace(made->loadContent(caseDocument.name, std::move(content)));
            // Makes the lambda a coroutine, as the return type demands. Nothing in it suspends, so
            // its by-reference captures are used only while addCaseDocument runs.
            co_return;
        });
    // A failure of the content load comes out here, to this method's caller. The document is in
    // the stack by then and stays there when this method throws.
    if (loading) co_await std::move(*loading);
    // Past the documents' memory budget a content that cannot go to its file would stay in memory, and
    // the documents after it too: the load ends here, with the reason (a full disk, as a rule).
    if (document && !document->contentFileError().isEmpty()) {
        // The message is the failure page's sub-code: the document and the system's reason, without the
        // temporary file's path (which the log has).
        const QString& error = document->contentFileError();
        // The text after the last ": " is taken as the reason: "/tmp/a1: Disk full" gives 7, so
        // mid(9) is "Disk full" and "Lease.pdf" is reported as "Lease.pdf: Disk full". Without a
        // separator the result is -1 and the whole text is used.
        const qsizetype reason = error.lastIndexOf(QStringLiteral(": "));
        throw CalvixException(
            QStringLiteral("A.DOCUMENT.DISK"),
            caseDocument.name + QStringLiteral(": ") + (reason < 0 ? error : error.mid(reason + 2)));
    }
    co_return added;
}

VelmoraDocument* StackService::addCaseDocument(
    const CalvixDocument& caseDocument,
    const std::function<QCoro::Task<>(const std::shared_ptr<VelmoraDocument>&)>& load) {
    TraceEvent trace(QStringLiteral("CONTENT.UPLOAD.YYY.CALVIX.FILE: "));
    trace.append(QLatin1Char('|') + caseDocument.name);
    try {
        auto document = std::make_shared<VelmoraDocument>();
        // A QCoro task runs at once up to its first suspension, so a load must not rely on the
        // index or documentId, which are set only below.
        launch(load(document), logger(), QStringLiteral("CALVIX.FILE"));
        document->setIndex(numActiveDoc());
        document->documentId = caseDocument.documentId;
        trace.append(QStringLiteral("|LOADED: ") + caseDocument.documentId);
        return append(std::move(document), trace);
    } catch (const std::exception& e) {
        trace.appendException(e);
        trace.traceCall(logger());
        throw;
    }
}

// The list takes its own share of the document and the caller gets a plain pointer that owns
// nothing. Code that keeps it across an await or a reset should hold the result of shared().
VelmoraDocument* StackService::append(std::shared_ptr<VelmoraDocument> document, TraceEvent& trace) {
    documents.push_back(document);
    trace.append(QStringLiteral("|SIZES: ") + QString::number(numActiveDoc()) + QLatin1Char('|') +
                 document->trace());
    trace.traceCall(logger());
    return document.get();
}

VelmoraDocument* StackService::get(int index) const {
    for (const auto& d : documents)
        if (d->index == index) return d.get();
    return nullptr;
}

VelmoraDocument* StackService::getByKey(const QString& key) const {
    for (const auto& d : documents)
        if (d->key == key) return d.get();
    return nullptr;
}

// An empty id matches the first document that has an empty documentId, so check the id before
// asking.
VelmoraDocument* StackService::getByDocumentId(const QString& id) const {
    for (const auto& d : documents)
        if (d->documentId == id) return d.get();
    return nullptr;
}

// Compares addresses only and does not read through the argument.
std::shared_ptr<VelmoraDocument> StackService::shared(const VelmoraDocument* document) const {
    for (const auto& d : documents)
        if (d.get() == document) return d;
    return nullptr;
}

// Leaves hasPrevious and hasNext as they were; only selectByIndex works them out.
VelmoraDocument* StackService::selectByKey(const QString& key) {
    VelmoraDocument* document = getByKey(key);
    if (document) setDocSelected(*document);
    return document;
}

VelmoraDocument* StackService::selectByIndex(int index) {
    // With the placeholder and documents 1 to 3, index 1 gives no previous, as 0 does not count,
    // but a next; index 3 gives the reverse. Both flags change even when no document has the
    // index.
    hasPrevious = std::any_of(documents.begin(), documents.end(),
                              [index](const auto& d) { return d->index > 0 && d->index < index; });
    hasNext =
        std::any_of(documents.begin(), documents.end(), [index](const auto& d) { return d->index > index; });
    VelmoraDocument* document = get(index);
    if (document)
        setDocSelected(*document);
    else
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.INIT.PROCESS.PAGE.INITIALIZING.DOCUMENTS.CAZZO"));
    return document;
}

void StackService::setDocSelected(const VelmoraDocument& document) {
    selectedKey = document.key;
    selectedIndex = document.index;
}

void StackService::firstDocSigned(const QString& key) {
    // Given "a", "b", "", "b" in turn, the stored key is "a", "a", "", "b".
    if (key.isEmpty() || firstSignedKey.isEmpty()) firstSignedKey = key;
}

// The placeholder (the stack's first entry) is left out of both counts: its viewer may report ready like
// any other, but the wait is for the documents of the case.
int StackService::numRenderedDoc() const {
    // Without this check begin() + 1 would step past the end of an empty list.
    if (documents.empty()) return 0;
    return static_cast<int>(
        std::count_if(documents.begin() + 1, documents.end(), [](const auto& d) { return d->isRendered; }));
}

// Complements numRenderedDoc: with the placeholder and three documents, two of them rendered, that
// gives 2 and this gives 1.
int StackService::numToRenderDoc() const {
    if (documents.empty()) return 0;
    return static_cast<int>(
        std::count_if(documents.begin() + 1, documents.end(), [](const auto& d) { return !d->isRendered; }));
}

}  // namespace velmora::process
