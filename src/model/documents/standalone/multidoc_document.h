// One document of the standalone interface: its file, the bytes the workspace works on, the temporary
// signed copy, the type flags by name, and the names its signed outputs carry.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "core/logging/trace_event.h"
#include "core/storage/file_dialogs.h"
#include "signatures/cms/pkcs7.h"
#include "signatures/cms/signature_exception.h"

namespace velmora::standalone {

class VistraHandle;

class MultidocDocument {
public:
    MultidocDocument();

    // The placeholder of an empty workspace: the brand's empty page, not a real document, index 0.
    static QCoro::Task<std::shared_ptr<MultidocDocument>> createEmpty();

    // Sets the path, the name (the plain file name of the path), a new viewer source name and the type flags.
    void setFilePath(const QString& newPath);
    // Type flags by the ending of the signed name (when set) or the name, lower-cased.
    void setTypeByName();
    // The lower-cased extension with its dot of the signed name (when set) or the name; "" when none.
    QString fileExt() const;
    // The folder of the path followed by "/".
    QString filePath() const;
    // The shown name cut to max - 1 characters when it is longer than max.
    QString getFileNameCompact(int max) const;

    // The placeholder PDF shown for a file that is not a PDF becomes `bytesToView`.
    QCoro::Task<> overrideContentToView();
    // Fills the record from a picked file. A file that could not be read is traced and logged at SEVERE,
    // then raised (std::runtime_error), so that it never joins the stack.
    QCoro::Task<> loadFile(PickedFile file);
    // Fills the record from a dropped path, reading its bytes. A path that is not a readable file (a
    // folder, a missing or unreadable file) is traced and raised like an unreadable picked file.
    QCoro::Task<> loadDropFile(QString dropped);

    bool existTemporary() const { return !temporaryPath.isEmpty(); }
    // A PDF that cannot be opened or read: shown as its failure, it takes no PDF signature field.
    bool isUnreadablePdf() const { return isPdf && viewFailure.has_value(); }
    // Replaces the bytes by the temporary signed copy's content, read on the pool (a signed document of
    // megabytes), the window going on meanwhile; the document must outlive the task. A document whose copy
    // went or changed while it was read (undone, closed, signed again) keeps the bytes it holds. A failure
    // (the copy cannot be opened or read whole) is logged, the bytes stay and false is answered.
    QCoro::Task<bool> useTemporary();
    // Puts back the bytes the document had before its first signature since it was opened or saved (kept
    // in memory, never read again from the disk, where the file may have changed), forgets the signed
    // name and the temporary copy, and takes its type and view from the name again. False, with the
    // record unchanged and a SEVERE line, when there is nothing to go back to.
    QCoro::Task<bool> undoTemporary();
    // A new viewer source name, so that the next viewer loads the bytes as a new document.
    void renewSourceName();

    // Output names; each answers the name itself when it cannot be built.
    QString getSignedPdfName() const;
    // The signed name (when the document is signed and not saved: the envelope goes around that file)
    // or the name, then ".p7m".
    QString getSignedP7mMatrioska() const {
        return (signedName.isEmpty() ? name : signedName) + QStringLiteral(".p7m");
    }
    // The name of a parallel signature, built from the name: "-signed" goes before the content's
    // extension, inside every ".p7m" level (nested.pdf.p7m.p7m gives nested-signed.pdf.p7m.p7m), so a
    // second one before saving is named as the first. The levels are the signed copy's while it is not
    // saved.
    QString getSignedP7mParallel() const;
    // The name with `count` trailing ".p7m" removed (case-insensitive, never the whole name).
    QString getFileNameLevel(int count) const;
    // The name without its ".p7m" endings, then ".p7m" once per level from `level` up to `count`.
    QString getFileRealNameLevel(int level, int count) const;

    QString key;
    QString path;
    QString name;
    QString signedName;
    QString temporaryPath;
    QString sourceName;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> bytesToView;
    // The outermost CMS envelope of a .p7m document, set by its signature analysis.
    std::optional<Pkcs7> pkcs7;
    // Why the signature analysis could not read the PDF ("PDF.PASSWORD", "PDF.READ"); none when it could.
    // Set by each analysis.
    std::optional<SignatureException> analysisFailure;
    // Why the viewer could not open the PDF ("PDF.PASSWORD" for one that needs a password, "PDF.READ" for
    // one that is damaged or no PDF); none while it could. Such a document is shown as its failure and
    // takes no signature field.
    std::optional<QString> viewFailure;
    qint64 size = 0;
    bool isPdf = false;
    bool isP7m = false;
    bool isXml = false;
    bool isReal = true;
    bool rendered = false;
    bool analysed = false;
    bool signed_ = false;
    bool deleted = false;
    // Signed and not saved since.
    bool toSave = false;
    int levels = -1;
    int index = -1;
    // The bytes before the first signature since the document was opened or last saved; none while it
    // has not been signed.
    std::optional<QByteArray> unsignedBytes;

    const std::shared_ptr<VistraHandle>& vistraHandle() const { return _vistraHandle; }
    void setVistraHandle(std::shared_ptr<VistraHandle> handle) { _vistraHandle = std::move(handle); }

private:
    // Type flags, view bytes and "|S2:" after the bytes were taken.
    QCoro::Task<> loaded(TraceEvent& trace);

    std::shared_ptr<VistraHandle> _vistraHandle;
};

}  // namespace velmora::standalone
