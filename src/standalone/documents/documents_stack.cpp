// The standalone document stack.
#include "standalone/documents/documents_stack.h"

#include <algorithm>

#include "core/logging/logger.h"

namespace velmora::standalone {
namespace {

// Holds the workspace's documents in one list and numbers each appended document with the position
// it takes. The add methods load first and append last, so a failed load leaves the list as it
// was. Closing a document only flags it and drops its bytes, which keeps positions steady until a
// reset. A reset has to come before the first document, because isEmpty and numToRenderDoc count
// on the placeholder it puts in.
const Logger& logger() {
    static const Logger l(QStringLiteral("DocumentsStack "));
    return l;
}

}  // namespace

DocumentsStack& DocumentsStack::instance() {
    static DocumentsStack* stack = new DocumentsStack;  // kept until the program ends
    return *stack;
}

// Also clears the selection and the first signed key, which the ordinary reset leaves alone.
void DocumentsStack::resetForTests() {
    DocumentsStack& s = instance();
    s._documents.clear();
    s.selectedKey.clear();
    s.selectedIndex = 0;
    s.lastAddedCount = 0;
    s.firstSignedKey.clear();
}

QCoro::Task<> DocumentsStack::reset() {
    VLOG_FINE(logger(), QStringLiteral("SRV.STACK.RESET:"));
    _documents.clear();
    std::shared_ptr<MultidocDocument> placeholder = co_await MultidocDocument::createEmpty();
    // A second reset that finished first already put its placeholder in.
    if (_documents.empty()) _documents.push_back(std::move(placeholder));
}

std::shared_ptr<MultidocDocument> DocumentsStack::append(std::shared_ptr<MultidocDocument> document) {
    // Numbered before it is added: with the placeholder and two documents in the list the size is
    // 3, which is the position the new one takes.
    document->index = numDoc();
    _documents.push_back(document);
    return document;
}

QCoro::Task<std::shared_ptr<MultidocDocument>> DocumentsStack::addFile(PickedFile file) {
    VLOG_FINE(logger(), QStringLiteral("SRV.STACK.ADD.FILE:"));
    auto document = std::make_shared<MultidocDocument>();
    auto call = document->loadFile(std::move(file));
    co_await std::move(call);
    // The index is given only after the load, so of two files loading at once the one that
    // finishes first comes first.
    co_return append(std::move(document));
}

QCoro::Task<std::shared_ptr<MultidocDocument>> DocumentsStack::addDropFile(QString path) {
    VLOG_FINE(logger(), QStringLiteral("SRV.STACK.DROP.FILE:"));
    auto document = std::make_shared<MultidocDocument>();
    auto call = document->loadDropFile(std::move(path));
    co_await std::move(call);
    co_return append(std::move(document));
}

QCoro::Task<std::shared_ptr<MultidocDocument>> DocumentsStack::addNativeFile(QString path, QByteArray bytes) {
    VLOG_FINE(logger(), QStringLiteral("SRV.STACK.ADD.NATIVE:"));
    if (path.startsWith(QLatin1String("file://"))) path = path.mid(7);
    auto document = std::make_shared<MultidocDocument>();
    document->setFilePath(path);
    // The size is read before the bytes are moved away.
    document->size = bytes.size();
    document->bytes = std::move(bytes);
    if (!document->isPdf) co_await document->overrideContentToView();
    co_return append(std::move(document));
}

void DocumentsStack::removeDocument(const QString& key) {
    VLOG_FINE(logger(), QStringLiteral("SRV.STACK.REM.DOCUMENT:"));
    // Unlike the lookups, this does not stop at the first match.
    for (const auto& document : _documents) {
        if (document->key != key) continue;
        document->deleted = true;
        document->bytes.reset();
        document->bytesToView.reset();
        document->unsignedBytes.reset();
        // A closed document is no longer offered for saving: it has nothing left to write.
        document->toSave = false;
    }
}

// Compares the index stored in the document, not the list position, and also finds deleted
// documents.
std::shared_ptr<MultidocDocument> DocumentsStack::get(int index) const {
    for (const auto& document : _documents)
        if (document->index == index) return document;
    return nullptr;
}

std::shared_ptr<MultidocDocument> DocumentsStack::getByKey(const QString& key) const {
    for (const auto& document : _documents)
        if (document->key == key) return document;
    return nullptr;
}

int DocumentsStack::getIndexByKey(const QString& key) const {
    for (int i = 0; i < numDoc(); ++i)
        if (_documents[i]->key == key) return i;
    return -1;
}

// Key and index change together or not at all, so they keep naming the same document.
std::shared_ptr<MultidocDocument> DocumentsStack::selectByIndex(int index) {
    auto document = get(index);
    if (document) {
        selectedIndex = index;
        selectedKey = document->key;
    }
    return document;
}

std::shared_ptr<MultidocDocument> DocumentsStack::selectByKey(const QString& key) {
    auto document = getByKey(key);
    if (document) {
        selectedKey = key;
        selectedIndex = document->index;
    }
    return document;
}

int DocumentsStack::numActiveDoc() const {
    return static_cast<int>(
        std::count_if(_documents.begin(), _documents.end(), [](const auto& d) { return !d->deleted; }));
}

int DocumentsStack::numRenderedDoc() const {
    return static_cast<int>(std::count_if(_documents.begin(), _documents.end(),
                                          [](const auto& d) { return !d->deleted && d->rendered; }));
}

// With the placeholder and three documents, one of them rendered, three are not rendered and the
// answer is 2. This relies on the placeholder being neither deleted nor rendered.
int DocumentsStack::numToRenderDoc() const {
    return static_cast<int>(std::count_if(_documents.begin(), _documents.end(),
                                          [](const auto& d) { return !d->deleted && !d->rendered; })) -
           1;
}

// The keys "a" then "b" leave "a"; an empty key then makes room for the next run.
void DocumentsStack::firstDocSigned(const QString& key) {
    if (key.isEmpty() || firstSignedKey.isEmpty()) firstSignedKey = key;
}

// The pointers are borrowed: the list keeps ownership, and a reset can end the documents' lives.
QList<MultidocDocument*> DocumentsStack::documentPointers() const {
    QList<MultidocDocument*> pointers;
    for (const auto& document : _documents) pointers << document.get();
    return pointers;
}

}  // namespace velmora::standalone
