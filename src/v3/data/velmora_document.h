// One document of the process interface: its file, its bytes and the bytes its viewer shows, its type by
// name, its place in the document stack, its pages, the temporary signed copy and the flags the
// document pipeline, the completion and the local save set as the document moves through them.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "helpers/models/pkcs7.h"
#include "helpers/models/signature_exception.h"
#include "helpers/services/storage/file_dialogs.h"
#include "v3/data/vistra_handle.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::process {

class VelmoraDocument {
public:
    VelmoraDocument();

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
    // From the bytes on, the common part of both loads.
    QCoro::Task<> loaded(TraceEvent* trace);
};

}  // namespace velmora::process
