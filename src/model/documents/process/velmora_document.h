// One document of the process interface: its file, its bytes and the bytes its viewer shows, its type by
// name, its place in the document stack, its pages, the temporary signed copy and the flags the
// document pipeline, the completion and the local save set as the document moves through them.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "core/storage/file_dialogs.h"
#include "model/documents/process/vistra_handle.h"
#include "signatures/cms/pkcs7.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::process {

class VelmoraDocument {
public:
    // The most bytes of document content that the documents keep in memory together. Past it, a content
    // set goes to a file of the program's own (user-only, in the data folder's temporary folder, named in
    // the run's journal) and is read back only while it is held (shown, analysed, signed, put or saved).
    static constexpr qint64 kMemoryBudget = qint64(256) << 20;

    VelmoraDocument();

    // The bytes of content the documents hold in memory now (contents kept in files not counted, except
    // while held).
    static qint64 heldBytes();
    // Test seam: the budget in force (a negative value: kMemoryBudget again).
    static void setMemoryBudgetForTests(qint64 budget);

    // Sets the document's content and `size`: kept in `bytes` while the documents' bytes in memory stay
    // within the budget, else written (on a worker) to a file of the program's own, `contentFile`, and
    // `bytes` left empty. A file that cannot be written is logged, the content stays in memory and
    // `contentFileError` tells why (the caller decides whether to go on past the budget).
    QCoro::Task<> setContent(QByteArray content);
    // Why the last content set past the budget could not go to its file ("" when it did, or needed not).
    const QString& contentFileError() const { return _contentFileError; }
    // While a hold lives, `bytes` holds the content (read back from `contentFile` when needed); when the
    // last hold of a content kept in a file ends, the bytes leave the memory again.
    // The caller keeps the document alive for as long as the hold.
    class ContentHold {
    public:
        ContentHold() = default;
        explicit ContentHold(VelmoraDocument* document);
        ContentHold(ContentHold&& other) noexcept;
        ContentHold& operator=(ContentHold&& other) noexcept;
        ~ContentHold();
        ContentHold(const ContentHold&) = delete;
        ContentHold& operator=(const ContentHold&) = delete;

    private:
        void release();
        VelmoraDocument* _document = nullptr;
    };
    // Holds the content in `bytes` (read on a worker when it is in a file). A file that cannot be read
    // leaves `bytes` empty and is logged.
    QCoro::Task<ContentHold> holdContent();
    // The file of the program's own that keeps the content when it is not in memory; "" while it is.
    const QString& contentFile() const { return _account.file; }
    bool contentInFile() const { return !_account.file.isEmpty(); }

    // The placeholder at index 0 of the stack: the empty PDF asset, not a document.
    static QCoro::Task<std::shared_ptr<VelmoraDocument>> createEmpty();

    // Sets the path as given, the file name (the plain file name of the path), a new viewer source name
    // and the type flags.
    void setFilePath(const QString& newPath);
    // Type flags by the ending of the signed name (when set) or the file name, lower-cased.
    void setTypeByName();
    // The lower-cased extension with its dot of the signed name (when set) or the file name; "" when none.
    QString fileExt() const;
    // The same name without its extension.
    QString fileWithoutExt() const;
    // The folder part of the path followed by "/".
    QString filePath() const;
    // The file name with its extension cut, "-signed" and the extension; the file name when that fails.
    QString getSignedPdfName() const;
    // The file name with up to `levels` trailing ".p7m" cut (never the whole name).
    QString getFileNameLevel(int levels) const;
    // Keeps the parsed outermost envelope of a .p7m document; for a ".pdf.p7m" file its encapsulated
    // content becomes the bytes to show (none for a detached envelope or no envelope). Never fails.
    void setPkcs7(std::optional<Pkcs7> envelope);
    // The stack position; a document whose name left no usable file name is named "document-<index>.pdf".
    void setIndex(int newIndex);
    int getIndex() const { return index; }

    // Logs the flag and sets it: a rendered document takes its page count from its viewer; a document
    // to render again gets a new viewer source name, so that the next viewer loads its content anew.
    void rendered(bool flag);
    void setPageSelected(int page);
    bool existTemporary() const { return !tempPath.isEmpty(); }
    // Replaces the bytes by the temporary signed copy's; a read failure is logged and the bytes stay.
    QCoro::Task<> useTemporary();
    // Loads a file picked in the file dialog; a failure is logged and traced, never passed on.
    QCoro::Task<> loadFile(PickedFile file);
    // Loads a case document from its name and Base64 content; failures as loadFile.
    QCoro::Task<> loadB64Stream(QString name, QString base64);
    // The same for content decoded already.
    QCoro::Task<> loadContent(QString name, QByteArray content);
    // The placeholder PDF that stands for a document that is not a PDF, chosen by its extension.
    QCoro::Task<> overrideContentToView();
    // A one-line description for trace details.
    QString trace() const;

    QString key;
    QString documentId;
    QString path;
    QString fileName;
    QString signedName;
    QString tempPath;
    QString viewName;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> viewBytes;
    std::optional<Pkcs7> pkcs7;
    // Why the signature analysis could not read the PDF ("PDF.PASSWORD", "PDF.READ"); none when it could.
    // Set by each analysis.
    std::optional<SignatureException> analysisFailure;
    qint64 size = 0;
    bool isPdf = false;
    bool isP7m = false;
    bool isXml = false;
    bool isDocument = true;
    bool signedFieldsSet = false;
    bool isRendered = false;
    bool isAnalyzed = false;
    // Signed in the running completion and not yet saved locally.
    bool pendingSave = false;
    // Signed by a completion run and not yet accepted by the platform: the next run puts it before the
    // case.
    bool pendingPut = false;
    int p7mLevels = -1;
    int index = -1;
    // The document's viewer, made by the document pipeline.
    std::unique_ptr<VistraHandle> vistraHandle;
    int pageCount = 0;
    int pageSelected = 1;
    bool hasPreviousPage = false;
    bool hasNextPage = false;

private:
    void renewViewName();
    // Counts `bytes` in memory (or stops counting them): the sum of all documents is heldBytes().
    void countBytes();
    // What the document counts in heldBytes() and the file of its content: both let go when the document
    // goes (a moved document takes them along).
    struct ContentAccount {
        qint64 counted = 0;
        QString file;
        ContentAccount() = default;
        ContentAccount(ContentAccount&& other) noexcept;
        ContentAccount& operator=(ContentAccount&& other) noexcept;
        ~ContentAccount();
        // Removes the file, when there is one.
        void dropFile();
    };
    ContentAccount _account;
    int _holds = 0;
    // One more for every content set: a file written for an older content is not kept.
    quint64 _generation = 0;
    QString _contentFileError;
    // From the bytes on, the common part of both loads.
    QCoro::Task<> loaded(TraceEvent* trace);
};

}  // namespace velmora::process
