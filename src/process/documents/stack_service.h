// The process interface's document stack: the documents of the case and the local files the signer
// added, in order of addition, after a placeholder at index 0; and which document is selected.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/storage/file_dialogs.h"
#include "model/documents/process/velmora_document.h"

namespace velmora {
struct CalvixDocument;
class TraceEvent;
}  // namespace velmora

namespace velmora::process {

class StackService {
public:
    static StackService& instance();
    // Test seam: back to the state of creation (no documents, nothing selected).
    static void resetForTests();

    // The stack becomes the placeholder alone; the selection stays.
    QCoro::Task<> reset();
    // Loads a picked file and appends it with the next index. A failure of the stack itself is traced
    // and passed on; a file that cannot be read is added with what was read.
    QCoro::Task<VelmoraDocument*> addFile(PickedFile file);
    // Appends a case document downloaded from the platform with the next index; its content loads from
    // its Base64 text (a PDF is complete on return).
    VelmoraDocument* addCalvixDoc(const CalvixDocument& caseDocument);
    // The same for a case document whose content was decoded already (`content`, in place of the entry's
    // `contentB64`).
    VelmoraDocument* addCalvixDoc(const CalvixDocument& caseDocument, QByteArray content);
    // The same, answering once the content is in place, in memory or (past the documents' memory budget)
    // in its file: a download that waits for it never has two contents on their way at once. A content
    // that cannot be kept raises.
    QCoro::Task<VelmoraDocument*> addCalvixDocLoaded(CalvixDocument caseDocument, QByteArray content);

    // Lookups: the first match, or null.
    VelmoraDocument* get(int index) const;
    VelmoraDocument* getByKey(const QString& key) const;
    VelmoraDocument* getByDocumentId(const QString& id) const;
    // The stack's own pointer to the document (none when it is not in the stack).
    std::shared_ptr<VelmoraDocument> shared(const VelmoraDocument* document) const;
    // Selects the document with that key; null (selection unchanged) when there is none.
    VelmoraDocument* selectByKey(const QString& key);
    // Sets hasPrevious (a real document below the index) and hasNext (a document above it), then selects
    // the document with that index; null (selection unchanged) when there is none.
    VelmoraDocument* selectByIndex(int index);
    void setDocSelected(const VelmoraDocument& document);
    // Keeps the first non-empty key given; "" starts again.
    void firstDocSigned(const QString& key);

    // Documents, placeholder included.
    int numActiveDoc() const { return static_cast<int>(documents.size()); }
    int numDoc() const { return numActiveDoc(); }
    bool isEmpty() const { return numActiveDoc() <= 1; }
    int numRenderedDoc() const;
    // Documents rendered and not rendered, the placeholder left out.
    int numToRenderDoc() const;

    // The owners of the documents; a running load keeps its document alive across a reset.
    std::vector<std::shared_ptr<VelmoraDocument>> documents;
    QString selectedKey;
    int selectedIndex = 0;
    int lastAddedCount = 0;
    QString firstSignedKey;
    bool hasPrevious = false;
    bool hasNext = false;

private:
    StackService();
    // Appends a loaded document, ends its trace line with the stack's size and the document.
    VelmoraDocument* append(std::shared_ptr<VelmoraDocument> document, TraceEvent& trace);
    // Adds a case document whose content `load` puts in place (started here, not awaited).
    VelmoraDocument* addCaseDocument(
        const CalvixDocument& caseDocument,
        const std::function<QCoro::Task<>(const std::shared_ptr<VelmoraDocument>&)>& load);
};

}  // namespace velmora::process
