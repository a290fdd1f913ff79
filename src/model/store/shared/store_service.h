// The standalone local store: where files live on the user's machine (the data folder ".velmora" in the
// home folder, with "logs" and "tmp"), the key-value store "store.json" of the user values that both
// interfaces share, the environment values, the temporary signed copies, saving signed files where the
// user chooses, and the encrypted export of the log files.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/logging/logger.h"
#include "core/storage/key_value_store.h"
#include "core/storage/signed_files.h"
#include "model/documents/standalone/multidoc_document.h"
#include "model/progress/standalone/sign_progress_status.h"

namespace velmora::shared {

// The workspace's documents and progress, which the store saves and reports to.
using standalone::MultidocDocument;
using standalone::SignProgressStatus;

class StoreService {
public:
    static StoreService& instance();

    // Sets the folders and creates the temporary folder with its parents. Failures are printed on the
    // console; the folder whose step failed stays unset.
    void init();
    // Opens the key-value store in the data folder and loads the stored values into the signer (the
    // stored log level is applied here). Never fails: failures are logged at SEVERE.
    void initStorage();
    // Loads the environment values from their asset. Never fails: failures are logged at SEVERE and the
    // values keep their defaults.
    void loadEnvironmentProperties();
    // Logs the folders at FINEST.
    void infoDebugSandbox();

    QString dataFolder() const { return _pathDoc; }
    QString sandboxTemporaries() const;
    // The same folder, without the console line.
    QString temporaryFolder() const { return _pathTmp; }
    // Why init() left the temporary folder unset ("" when it did not): "<folder>: <reason>".
    QString temporaryFolderRefusal() const { return _tmpRefusal; }
    // Why signed copies of `bytes` in all cannot be written into the temporary folder now (the refusal of
    // init() when it left the folder unset): "<folder>: <reason>", "" when they can. Writes nothing.
    QString temporaryCopiesProblem(qint64 bytes) const;
    QString sandboxLogs() const;
    // The path of a file of that name in the temporary folder (nothing is created).
    QString sandboxFileTemporary(const QString& name) const;

    // After a successful login: the login's values; `lastCode` is the service code of the remote signing
    // service that accepted it. These writes change the values at once and reach the file shortly after
    // (the store's writer); a write that cannot reach it is logged at SEVERE under the operation's tag
    // with "STORE.WRITE" and the system's reason.
    void storeSignerLogin(const QString& lastCode);
    void storeSignerLogout();
    void storeSignerSetting();
    void storeEnabledServices(const QStringList& services);
    // Waits until every value written reached the store's file (at the program's end); a write that
    // could not reach it is logged at SEVERE ("STORE.FLUSH.ERROR").
    void flushStore();

    // Writes the temporary signed copy "<uuid>-<signed name>" (readable by the user alone) and makes it the
    // document's, deleting the document's previous copy unless `keepPrevious`. A failure is logged at
    // SEVERE and raised (std::runtime_error with the system's reason); the document keeps its copy. The
    // file is written on the pool (a signed document of megabytes), the window going on meanwhile; the
    // document must outlive the task.
    QCoro::Task<> sandboxStoreTemporary(MultidocDocument& document, QByteArray bytes,
                                        bool keepPrevious = false);
    // Deletes one temporary signed copy of this run (a failure is logged at SEVERE).
    void discardTemporary(const QString& path);
    // Deletes the temporary signed copies of this run and an unencrypted log archive left by an export
    // that did not end (at logout and at exit). Failures are logged at SEVERE.
    void discardTemporaries();

    // Saves the flagged documents where the user chooses: a save-file dialog when exactly one of several
    // documents is flagged, else a folder for all of them under unique names, one after the other in the
    // list's order. `pendingSave` is cleared only when every flagged document was written. The end is
    // reported to `progress` ("STORED.OK" and completed, also after a cancel; "STORD.ERR" and error when a
    // document could not be written, with the system's reason in the log). The workspace toolbar is
    // rebuilt at the end. Never raises. The documents are held until the save ends (the window goes on
    // while they are written).
    QCoro::Task<> localStoreDocuments(std::vector<std::shared_ptr<MultidocDocument>> documents, QString label,
                                      SignProgressStatus* progress);
    // Writes one document's bytes to the path (replacing a file there only when `overwrite`; otherwise
    // under the first free "-<n>" name) on the pool, the window going on meanwhile, and answers the path
    // written. The written file becomes the document's (its temporary copy is deleted and its bytes before
    // signing are forgotten) when the document still holds the bytes written; one whose content changed
    // meanwhile (undone, signed again, closed) keeps its state and still waits to be saved. Raises on
    // failure. The document must outlive the task.
    QCoro::Task<QString> saveFile(MultidocDocument& document, QString path, bool overwrite);
    // True while a save of the workspace's documents runs (its dialog open, say).
    bool saving() const { return _saving > 0; }

    // Where the flagged documents went when they were saved without asking.
    struct SavedAway {
        // The files written, and one text per document written nowhere (its name and why).
        QStringList written;
        QStringList notWritten;
        bool any() const { return !written.isEmpty() || !notWritten.isEmpty(); }
    };
    // Saves the flagged documents without asking anyone (when the session ends while the person is
    // away): each into the Downloads folder, else into the data folder, under its signed name or the
    // first free "-<n>" name. No file is ever replaced and no link followed: a folder that is a link is
    // not used. `pendingSave` is cleared when every flagged document was written. Never raises.
    SavedAway saveWaitingAway(QList<MultidocDocument*> documents);

    struct LogExport {
        enum class Outcome { exported, cancelled, failed };
        // The temporary archive's path (already deleted again).
        QString archivePath;
        Outcome outcome = Outcome::failed;
    };
    // Zips the day logs, encrypts the archive and writes "<brand>-Log-<yyyyMMdd_HHmmss>.zip.p7e" where the
    // user chooses. Nothing is written when encryption fails; no archive is left in the temporary folder.
    // Never raises.
    QCoro::Task<LogExport> zipCipherAndDownloadLog();

    // The key-value store shared with the process twin; null until initStorage() opened it.
    KeyValueStore* keyValueStore() const { return _store.get(); }

    // True while signed documents of the workspace wait to be saved.
    bool pendingSave = false;
    // Why the last save of the workspace failed (the system's reasons), "" after a save that did not
    // fail; and how many saves have failed so far, so that the workspace tells the person of each once.
    QString lastSaveFailure;
    int saveFailures = 0;
    // Of the last save that failed: the files it wrote, and one text per document it could not write
    // (the path tried and the system's reason).
    QStringList lastSaveWritten;
    QStringList lastSaveNotWritten;
    // What the person is told of the last failed save: the translated message (that nothing was saved,
    // or that some documents were and others were not) and the code "STORD.ERR" in brackets; then, a line
    // each, the files written and those not written with the system's reason.
    QString saveFailureText() const;

    // Test seam: back to the state before init().
    static void resetForTests();

    // The home folder: HOME, else USERPROFILE, else the one the system's user database gives ("" when
    // there is none).
    static QString homeFolder();

    // The workspace toolbar, which lies above this library, installs its rebuild; every local store ends
    // with it (none removes it).
    static void setToolbarReset(std::function<void()> reset);

private:
    static std::function<void()>& toolbarReset();
    // The content a save writes of the document; raises when it has none.
    static QByteArray contentToSave(const MultidocDocument& document);
    // The file written at `target` becomes the document's.
    void keepSaved(MultidocDocument& document, const QString& target);

    const Logger& logger() const { return _logger; }
    // What a write of the store that cannot reach the file logs: `tag`, the code and the reason.
    KeyValueStore::WriteFailed writeFailure(QString tag) const;

    QString _pathDoc;
    QString _pathTmp;
    QString _tmpRefusal;
    std::unique_ptr<KeyValueStore> _store;
    signed_files::TemporaryCopies _copies;
    // The unencrypted log archive while an export runs ("" otherwise).
    QString _logArchive;
    // The saves of the workspace's documents under way.
    int _saving = 0;
    Logger _logger{QStringLiteral("StoreService         ")};
};

}  // namespace velmora::shared
