// The process interface's local store: its temporary folder ("tmp" of the Documents folder) and the
// stored user values restored into the process signing singleton, the temporary signed copies and the
// local save of the signed documents. It shares the key-value store that the standalone twin opened.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include "core/logging/logger.h"
#include "core/storage/signed_files.h"
#include "model/documents/process/velmora_document.h"
#include "model/progress/process/stream_completing.h"
#include "model/progress/process/stream_signing.h"

namespace velmora::process {

class StoreService {
public:
    static StoreService& instance();

    // Fixes the temporary folder and creates it with its parents. Failures are printed on the console.
    void init();
    // Restores the stored user id, language, e-mail and tutorial choice into the signing singleton.
    // Never fails: failures are logged at SEVERE.
    void initStorage();

    QString sandboxTemporaries() const { return _pathTmp; }
    // Why init() left the temporary folder unset ("" when it did not): "<folder>: <reason>".
    QString temporaryFolderRefusal() const { return _tmpRefusal; }
    // The path of a file of that name in the temporary folder (nothing is created).
    QString sandboxFileTemporary(const QString& name) const { return _pathTmp + QLatin1Char('/') + name; }

    // Writes the temporary signed copy "<uuid>-<signed name>" (readable by the user alone) and makes it the
    // document's, deleting the document's previous copy; a failure is logged at SEVERE and the document
    // keeps its previous copy. The file is written on the pool (a signed document of megabytes), the
    // window going on meanwhile; the document must outlive the task.
    QCoro::Task<> sandboxStoreTemporary(VelmoraDocument& document, QByteArray bytes);
    // Deletes the temporary signed copies of this run (at exit). Failures are logged at SEVERE.
    void discardTemporaries();

    // The user's Documents folder, on the standalone twin's home when the platform knows no home.
    static QString documentsFolder();

    // Asks for a folder and writes each flagged document there under its signed name, or the first free
    // "<name>-<n>" when a file has that name (no file is ever replaced). Each stored document is reported
    // as "SAVED" to `completing`; the end to `signing`
    // ("STORED.OK" and completed, also after a cancel; "STORD.ERR" and failed at the first document that
    // cannot be written). Never raises.
    QCoro::Task<> localStoreDocuments(QList<VelmoraDocument*> documents, QString label,
                                      StreamCompleting* completing, StreamSigning* signing);
    // Logs "STORE.SERVICE.TOSAVE <flag>".
    void toSave(bool flag);

    // The copy of a document the signer last asked for in the Downloads folder: the file written, or
    // why none was. `copiesAsked` counts the requests, so that a view tells each one once.
    struct DownloadCopy {
        QString path;
        QString failure;
    };
    void noteDownloadCopy(const QString& path, const QString& failure) {
        lastCopy = {path, failure};
        ++copiesAsked;
    }
    DownloadCopy lastCopy;
    int copiesAsked = 0;

    // Test seam: back to the state before init().
    static void resetForTests();

private:
    const Logger& logger() const { return _logger; }

    QString _pathTmp;
    QString _tmpRefusal;
    signed_files::TemporaryCopies _copies;
    Logger _logger{QStringLiteral("StoreService         ")};
};

}  // namespace velmora::process
