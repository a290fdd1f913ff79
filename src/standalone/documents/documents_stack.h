// The documents open in the standalone workspace, in the order they were opened, after a placeholder at
// position 0 that stands for an empty workspace. A document the user closes stays in the list, flagged
// deleted and without its bytes, so that positions never move until the next reset.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "core/storage/file_dialogs.h"
#include "model/documents/standalone/multidoc_document.h"

namespace velmora::standalone {

class DocumentsStack {
public:
    static DocumentsStack& instance();
    // Test seam: back to the state of creation (no documents, not even the placeholder).
    static void resetForTests();

    // The list becomes the placeholder alone; the selection stays as it is.
    QCoro::Task<> reset();
    // Loads a picked (or dropped) file and appends it with the next index. A file that cannot be read is
    // not added: its failure is raised.
    QCoro::Task<std::shared_ptr<MultidocDocument>> addFile(PickedFile file);
    QCoro::Task<std::shared_ptr<MultidocDocument>> addDropFile(QString path);
    // A file the host handed over (open with): its path (a leading "file://" dropped) and bytes.
    QCoro::Task<std::shared_ptr<MultidocDocument>> addNativeFile(QString path, QByteArray bytes);
    // Flags every document with the key deleted and drops its bytes.
    void removeDocument(const QString& key);

    // Lookups: the first match, or null.
    std::shared_ptr<MultidocDocument> get(int index) const;
    std::shared_ptr<MultidocDocument> getByKey(const QString& key) const;
    // The list position of the first document with the key, -1 when none.
    int getIndexByKey(const QString& key) const;
    // Selects the document when it exists; otherwise the selection stays and null is answered.
    std::shared_ptr<MultidocDocument> selectByIndex(int index);
    std::shared_ptr<MultidocDocument> selectByKey(const QString& key);

    // All documents, placeholder and deleted ones included.
    int numDoc() const { return static_cast<int>(_documents.size()); }
    // Documents not deleted (placeholder included).
    int numActiveDoc() const;
    int numRenderedDoc() const;
    // Documents neither deleted nor rendered, less one for the placeholder (which is never shown).
    int numToRenderDoc() const;
    bool isEmpty() const { return numActiveDoc() <= 1; }
    // Keeps the first non-empty key of a run; an empty key clears it.
    void firstDocSigned(const QString& key);

    const std::vector<std::shared_ptr<MultidocDocument>>& getDocuments() const { return _documents; }
    // The documents as the local store takes them.
    QList<MultidocDocument*> documentPointers() const;

    QString selectedKey;
    int selectedIndex = 0;
    int lastAddedCount = 0;
    QString firstSignedKey;

private:
    DocumentsStack() = default;
    std::shared_ptr<MultidocDocument> append(std::shared_ptr<MultidocDocument> document);

    std::vector<std::shared_ptr<MultidocDocument>> _documents;
};

}  // namespace velmora::standalone
