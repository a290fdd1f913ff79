// The standalone local store: folders, user values and environment values.
#include "model/store/shared/store_service.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>

#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/platform/file_system.h"
#include "core/settings/environment_properties.h"
#include "core/storage/data_folder.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/safe_path.h"
#include "core/storage/signed_files.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/utils.h"
#include "model/signer/standalone/signer.h"

namespace velmora::shared {

using standalone::Signer;
using standalone::SignerSettings;
using standalone::SignProgressStatusType;
namespace {

// Manages the standalone client's files: its folders, the stored user values, temporary signed
// copies, saves of signed documents and the export of logs. init() comes first because it sets the
// folders, then initStorage() opens the key-value store in the data folder; without a store, the
// methods that write values only log an error. Both ways of saving documents end in keepSaved(),
// which clears the waiting state once a file is written. The save with dialogs leaves its outcome
// in the lastSave fields, from which saveFailureText() builds its message.
QString languageStoreCode(LanguageTypes language) {
    // Whatever is not italiano is stored as "en", so a further language would need its own branch
    // here to survive a restart.
    return language == LanguageTypes::italiano ? QStringLiteral("it") : QStringLiteral("en");
}

}  // namespace

StoreService& StoreService::instance() {
    // The lambda runs once, on the first call, so the data folder source is registered together
    // with the creation of the service. The registered callback calls instance() itself and must
    // not run during this initialisation, since entering a static's initialisation again is
    // undefined.
    static StoreService& service = []() -> StoreService& {
        static StoreService made;
        // The preferences in the core library read the data folder through this source.
        setDataFolderSource([] { return instance().dataFolder(); });
        return made;
    }();
    return service;
}

// Puts the members back one by one: a field added to the class needs its own line here, or its
// value carries over into the next test. The toolbar callback is not a member and stays set.
void StoreService::resetForTests() {
    auto& s = instance();
    s._pathDoc.clear();
    s._pathTmp.clear();
    s._tmpRefusal.clear();
    s._store.reset();
    s._copies = {};
    s._logArchive.clear();
    s.pendingSave = false;
    s.lastSaveFailure.clear();
    s.lastSaveWritten.clear();
    s.lastSaveNotWritten.clear();
    s.saveFailures = 0;
    s._saving = 0;
}

// Builds one of two texts. When no single document was noted as failed, it is the general message
// followed by lastSaveFailure. Otherwise a heading, "partial" if at least one file was written, is
// followed by the written paths and then the failures. One file written and two refused give the
// partial heading and three lines.
QString StoreService::saveFailureText() const {
    if (lastSaveNotWritten.isEmpty())
        return LocaleService::translate(QStringLiteral("code.error.store.failed")) +
               QStringLiteral(" [STORD.ERR]\n") + lastSaveFailure;
    // What was written and what was not, each file on a line of its own: a document written is no longer
    // waiting, and the person knows where it went.
    QString text =
        LocaleService::translate(lastSaveWritten.isEmpty() ? QStringLiteral("code.error.store.failed")
                                                           : QStringLiteral("code.error.store.partial")) +
        QStringLiteral(" [STORD.ERR]");
    const QString saved = LocaleService::translate(QStringLiteral("label.store.saved"));
    for (const QString& path : lastSaveWritten)
        text += QLatin1Char('\n') + saved + QLatin1Char(' ') + QDir::toNativeSeparators(path);
    const QString notSaved = LocaleService::translate(QStringLiteral("label.store.not.saved"));
    for (const QString& failure : lastSaveNotWritten)
        text += QLatin1Char('\n') + notSaved + QLatin1Char(' ') + failure;
    return text;
}

QString StoreService::homeFolder() {
    return userHomeFolder();
}

// Must run before initStorage(), which takes the store's path from _pathDoc. A missing home folder
// throws, while a refused temporary folder does not: it leaves _pathTmp empty and the reason in
// _tmpRefusal.
void StoreService::init() {
    const QString dataFolder = dataFolderOfHome();
    if (dataFolder.isEmpty()) {
        consoleLine(QStringLiteral("STORE.SERVICE.INIT.ERROR: no home folder"));
        throw std::runtime_error("no home folder: HOME is unset and the user database gives none");
    }
    const QString tmp = dataFolder + QStringLiteral("/tmp");
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP: ") + tmp);
    // The data folder holds the user's values, logs and signed copies: made for its user alone (a folder
    // that is already there keeps its mode; the files in it are its user's alone). A temporary folder that
    // is a link, or lies in a data folder that is one, is not used: what is written and removed there
    // would land in whatever folder the link names.
    QString reason;
    // Cleared first so that a repeated init() keeps nothing from the earlier run. After the checks
    // below exactly one of the two is filled.
    _pathTmp.clear();
    _tmpRefusal.clear();
    if (!platform::makeUserOnlyFolder(dataFolder, &reason))
        _tmpRefusal = dataFolder + QStringLiteral(": ") + reason;
    else if (!platform::makeUserOnlyFolder(tmp, &reason))
        _tmpRefusal = tmp + QStringLiteral(": ") + reason;
    else
        _pathTmp = tmp;
    if (_pathTmp.isEmpty())
        consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP.ERROR: cannot use ") + _tmpRefusal);
    // Set on either outcome of the checks above, because the store and the logs take their paths
    // from it, not from the temporary folder.
    _pathDoc = dataFolder;
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.DOC: ") + _pathDoc);
}

void StoreService::initStorage() {
    auto& signer = Signer::instance();
    auto& settings = SignerSettings::instance();
    // Two levels of handling: a StoreException from open() is logged inside and the reads go on,
    // while another std::exception ends the restore at the point it was thrown and is logged by
    // the outer handler. The values assigned before that point stay.
    try {
        _store = std::make_unique<KeyValueStore>(_pathDoc + QStringLiteral("/store.json"));
        try {
            _store->open();
        } catch (const StoreException& e) {
            // The values below fall back to their defaults; the file itself is kept.
            logger().severe(e.code() + QLatin1Char('-') + e.message());
        }
        const auto text = [this](const char* key) { return _store->getString(QString::fromLatin1(key)); };
        const auto& env = EnvironmentProperties::instance();
        signer.userid = text("velmora.userid").value_or(QString());
        settings.setLanguage(text("language").value_or(QString()));
        signer.email = text("velmora.email").value_or(QString());
        // The environment's pages serve as defaults here, so the environment properties have to be
        // loaded earlier if their values are to be used. value_or steps in only when the store
        // gives no value; a stored empty text counts as one.
        settings.recoveryUrl = text("recovery.url").value_or(env.recoveryPage);
        settings.supportUrl = text("support.url").value_or(env.tarvosSupport);
        settings.guideUrl = text("guide.url").value_or(env.guidePage);
        settings.setLogLevel(text("loglevel").value_or(QStringLiteral("info")));
        signer.lastLogin = text("last.login").value_or(QString());
        signer.lastCode = text("last.code").value_or(QString());
        signer.hideTutorial = text("hide.tutorial").value_or(QStringLiteral("0"));
        // Derived, not stored: a stored "0" and a missing value both give true, because the line
        // above turns a missing value into "0". Another value gives false.
        signer.autoTutorial = signer.hideTutorial == QLatin1String("0");
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("STORE.SERVICE.INIT.ERROR ") + QString::fromUtf8(e.what()));
    }
    // The stored e-mail address is contact data: a log line shows it masked, never in clear.
    VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.INIT ") + signer.userid + QLatin1Char('|') +
                            Utils::obfuscateEmail(signer.email) + QLatin1Char('|') + signer.lastLogin +
                            QLatin1Char('|') + settings.recoveryUrl + QLatin1Char('|') + settings.supportUrl);
}

// Logs a failed load and returns, so the caller goes on with whatever values the properties then
// hold. The handler for coded exceptions stands first so that the code reaches the log.
void StoreService::loadEnvironmentProperties() {
    try {
        EnvironmentProperties::instance().loadFromAsset();
    } catch (const CodedException& e) {
        logger().severe(QStringLiteral("ENVIRONMENT.PROPERTIES.ERROR ") + e.code() + QLatin1Char('-') +
                        e.message());
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("ENVIRONMENT.PROPERTIES.ERROR ") + QString::fromUtf8(e.what()));
    }
}

void StoreService::infoDebugSandbox() {
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.TMP: ") + _pathTmp);
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.CAC: ") +
                              QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.SUP: ") +
                              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString StoreService::sandboxTemporaries() const {
    consoleLine(QStringLiteral("STORE.SERVICE.TMP.GEt ") + _pathTmp);
    return _pathTmp;
}

// An empty result means that no problem was found. Without a temporary folder the answer is the
// refusal kept by init(); before init() has run that is empty too, and copiesProblem() is asked
// with an empty folder. A problem found in the folder itself is prefixed with its native path.
QString StoreService::temporaryCopiesProblem(qint64 bytes) const {
    if (_pathTmp.isEmpty())
        return _tmpRefusal.isEmpty() ? signed_files::copiesProblem(QString(), bytes) : _tmpRefusal;
    const QString problem = signed_files::copiesProblem(_pathTmp, bytes);
    return problem.isEmpty() ? problem : QDir::toNativeSeparators(_pathTmp) + QStringLiteral(": ") + problem;
}

QString StoreService::sandboxLogs() const {
    // Stays empty without a data folder: joining anyway would give "/logs", a folder at the
    // file-system root.
    const QString logs = _pathDoc.isEmpty() ? QString() : _pathDoc + QStringLiteral("/logs");
    consoleLine(QStringLiteral("STORE.SERVICE.LOGS.GET ") + logs);
    return logs;
}

// Only builds and prints the path. The name is joined as it stands, so the caller has to pass a
// plain file name.
QString StoreService::sandboxFileTemporary(const QString& name) const {
    const QString file = _pathTmp + QLatin1Char('/') + name;
    consoleLine(QStringLiteral("STORE.SERVICE.TEMPORARY ") + file + QLatin1Char('|') + name);
    return file;
}

// Stores the values that initStorage() reads back at the next start under the same keys; a key
// renamed on one side alone would lose its value. The log level and the tutorial choice are not
// among them: storeSignerSetting() writes those.
void StoreService::storeSignerLogin(const QString& lastCode) {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.LOGIN.ERROR the store is not open"));
    const auto& signer = Signer::instance();
    const auto& settings = SignerSettings::instance();
    // One write of the file for all of them, by the store's writer: the login does not wait for the disk.
    _store->setStrings(
        {
            {QStringLiteral("last.login"),
             Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("velmora.userid"), signer.userid},
            {QStringLiteral("velmora.email"), signer.email},
            {QStringLiteral("language"), languageStoreCode(settings.selectedLanguage)},
            {QStringLiteral("last.code"), lastCode},
            {QStringLiteral("recovery.url"), settings.recoveryUrl},
            {QStringLiteral("support.url"), settings.supportUrl},
            {QStringLiteral("guide.url"), settings.guideUrl},
        },
        writeFailure(QStringLiteral("STORE.SIGNER.LOGIN.ERROR ")));
}

// Writes nothing: it refreshes the signer's lastLogin from the store, because storeSignerLogin()
// puts the new time only there and not into the signer.
void StoreService::storeSignerLogout() {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.LOGOUT.ERROR the store is not open"));
    Signer::instance().lastLogin = _store->getString(QStringLiteral("last.login")).value_or(QString());
}

void StoreService::storeSignerSetting() {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.SETTING.ERROR the store is not open"));
    const auto& signer = Signer::instance();
    const auto& settings = SignerSettings::instance();
    const QString language = languageStoreCode(settings.selectedLanguage);
    _store->setStrings({{QStringLiteral("language"), language},
                        {QStringLiteral("loglevel"), settings.logLevel},
                        {QStringLiteral("hide.tutorial"), signer.hideTutorial}},
                       writeFailure(QStringLiteral("STORE.SIGNER.SETTING.ERROR ")));
    // Shows the values handed to the store, not a finished write: a failure is reported
    // separately, through the callback.
    VLOG_FINE(logger(), QStringLiteral("STORE.SIGNER.SETTING: |") + language + QLatin1Char('|') +
                            settings.logLevel + QLatin1Char('|') + signer.hideTutorial);
}

void StoreService::storeEnabledServices(const QStringList& services) {
    if (!_store) return logger().severe(QStringLiteral("STORE.ENABLED.SERVICES.ERROR the store is not open"));
    _store->setStringList(QStringLiteral("velmora.services"), services,
                          writeFailure(QStringLiteral("STORE.ENABLED.SERVICES.ERROR ")));
}

// Makes the callback that logs a failed write under the caller's tag. The tag is moved into the
// lambda, because the callback may run after the caller has returned and a reference would then
// dangle.
KeyValueStore::WriteFailed StoreService::writeFailure(QString tag) const {
    // The service is a singleton: it outlives the store's writer.
    return [this, tag = std::move(tag)](const StoreException& e) {
        logger().severe(tag + e.code() + QLatin1Char('-') + e.message());
    };
}

// Without a store there is nothing to flush. A StoreException is logged and goes no further, so
// the caller is not told of the failure.
void StoreService::flushStore() {
    if (!_store) return;
    try {
        _store->flush();
    } catch (const StoreException& e) {
        logger().severe(QStringLiteral("STORE.FLUSH.ERROR ") + e.code() + QLatin1Char('-') + e.message());
    }
}

// Writes the copy on the pool and then makes it the document's temporaryPath. With keepPrevious an
// empty path goes to keep(), so the earlier copy is not given up for deletion. On failure the
// exception is logged and thrown again, and temporaryPath still names the earlier copy. The
// document is held by reference across the wait and must outlive the task.
QCoro::Task<> StoreService::sandboxStoreTemporary(MultidocDocument& document, QByteArray bytes,
                                                  bool keepPrevious) {
    try {
        // The signed name may come from outside: only its plain file name goes into the temporary folder.
        auto writing = offThread([folder = _pathTmp, name = document.signedName, bytes = std::move(bytes)] {
            // Works on captured values alone, so the pool thread touches neither the service nor
            // the document.
            return signed_files::writeTemporaryCopy(folder, name, bytes);
        });
        const QString file = co_await std::move(writing);
        _copies.keep(file, keepPrevious ? QString() : document.temporaryPath);
        // Called for its console line; the path it returns is not needed.
        sandboxFileTemporary(QFileInfo(file).fileName());
        VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.STORED.2: ") + file);
        document.temporaryPath = file;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("STORE.SERVICE.STORED.ERROR ") + QString::fromUtf8(e.what()));
        throw;
    }
}

void StoreService::discardTemporary(const QString& path) {
    if (!_copies.discard(path))
        logger().severe(QStringLiteral("STORE.SERVICE.DISCARD.ERROR cannot delete ") + path);
}

void StoreService::discardTemporaries() {
    QStringList kept = _copies.discardAll();
    // The archive's path is forgotten once the file is deleted or is found to be gone. When the
    // delete fails the path stays, so a later call tries again.
    if (!_logArchive.isEmpty() && QFile::exists(_logArchive) && !QFile::remove(_logArchive))
        kept << _logArchive;
    else
        _logArchive.clear();
    for (const QString& path : kept)
        logger().severe(QStringLiteral("STORE.SERVICE.DISCARD.ERROR cannot delete ") + path);
}

// Throws for a document without bytes, which both ways of saving turn into a failure of that one
// document. The result shares its buffer with the document through Qt's implicit sharing, so a
// large file is not copied here.
QByteArray StoreService::contentToSave(const MultidocDocument& document) {
    if (!document.bytes)
        throw std::runtime_error((document.name + QStringLiteral(" has no content")).toStdString());
    return *document.bytes;
}

// Takes the document out of the waiting state. It may run only after the file has been written,
// since it gives up the temporary copy and the unsigned bytes, and only after the target name was
// worked out, since it clears signedName.
void StoreService::keepSaved(MultidocDocument& document, const QString& target) {
    document.toSave = false;
    document.setFilePath(target);
    document.signedName.clear();
    // Saved: the signed copy has done its work, and undo no longer goes back past this file.
    discardTemporary(document.temporaryPath);
    document.temporaryPath.clear();
    document.unsignedBytes.reset();
}

// Gives back the path really written: the given one when overwriting, otherwise the first free
// name. Errors of the write reach the caller through the await. The document is held by reference
// and must outlive the task.
QCoro::Task<QString> StoreService::saveFile(MultidocDocument& document, QString path, bool overwrite) {
    // A second holder of the buffer: if the document's bytes are modified during the write, they
    // detach into a buffer of their own and the data being written stays as it was.
    const QByteArray bytes = contentToSave(document);
    // Written and synced on the pool: a signed document of megabytes would hold the window meanwhile.
    auto writing = offThread([path, bytes, overwrite] {
        if (!overwrite) return signed_files::writeUnderFreeName(path, bytes);
        signed_files::writeReplacing(path, bytes);
        return path;
    });
    const QString target = co_await std::move(writing);
    // Still the bytes written (the same buffer, or the same content when the buffer was copied meanwhile).
    if (document.bytes && (document.bytes->isSharedWith(bytes) || *document.bytes == bytes))
        keepSaved(document, target);
    else
        VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.SAVED.CHANGED ") + document.name +
                                QStringLiteral(" changed while ") + target +
                                QStringLiteral(" was written: it keeps its state"));
    co_return target;
}

// Asks where to save, writes the waiting documents and reports the end to progress and the
// lastSave fields. Failures of single documents are collected and thrown as one after the others
// have been tried, so the last handler is the one place that marks the save as failed. The
// coroutine owns the vector of shared pointers, which keeps the documents alive through the
// dialogs and writes.
QCoro::Task<> StoreService::localStoreDocuments(std::vector<std::shared_ptr<MultidocDocument>> documents,
                                                QString label, SignProgressStatus* progress) {
    TraceEvent trace(QStringLiteral("SRV.STORE.DOCS.STORELOCAL ") + QString::number(documents.size()) +
                     QLatin1Char('|') + label);
    // Counts the saves under way. The guard lowers it on every way out, also when the coroutine is
    // destroyed while it waits for a dialog.
    ++_saving;
    const auto saved = qScopeGuard([this] { --_saving; });
    QStringList failures;
    QStringList written;
    // Emptied at the start, so that after a save without failure no text of an earlier one is
    // left.
    lastSaveFailure.clear();
    lastSaveWritten.clear();
    lastSaveNotWritten.clear();
    try {
        // Whether a document of the list still waits to be saved (one changed while the save wrote it).
        const auto anyWaiting = [&documents] {
            return std::any_of(documents.begin(), documents.end(), [](const auto& document) {
                return !document->name.isEmpty() && document->toSave;
            });
        };
        // Filled only for lists of more than one document. Three documents with one waiting give 1
        // and a save-as dialog; with two waiting it is 2 and a folder is asked for. A list of one
        // keeps 0 and is asked for a folder as well.
        int count = 0;
        if (documents.size() > 1) {
            trace.append("|CHECK");
            QStringList folders;
            for (const auto& document : documents) {
                if (!document->toSave) continue;
                ++count;
                if (!document->name.isEmpty()) folders << document->filePath();
            }
            trace.append(signed_files::sameFolderDetail(folders));
        }
        trace.append("|PERM:false|false");
        if (count == 1) {
            std::shared_ptr<MultidocDocument> document;
            for (const auto& candidate : documents)
                if (candidate->toSave) {
                    document = candidate;
                    break;
                }
            trace.append("|PICKING...");
            const QString title = LocaleService::translate(QStringLiteral("modal.file.sign.file.saveas"));
            // Reduced to a plain file name, so that the suggestion cannot carry a folder of its
            // own into the dialog.
            const QString suggested = plainFileName(document->signedName);
            const QString startFolder = document->filePath();
            auto call = FileDialogs::instance().saveFile(title, suggested, startFolder);
            const std::optional<QString> chosen = co_await std::move(call);
            if (!chosen) {
                trace.append("|CANCEL");
            } else {
                try {
                    // The dialog itself asked whether to replace an existing file.
                    auto saving = saveFile(*document, *chosen, true);
                    co_await std::move(saving);
                    written << *chosen;
                    trace.append(QStringLiteral("|STORED: ") + *chosen + QStringLiteral(" | ") +
                                 document->name + QStringLiteral(" | ") + document->filePath() +
                                 QStringLiteral("  | ") + document->path);
                    // Worked out anew instead of set to false: saveFile() leaves toSave on when
                    // the content changed during the write.
                    pendingSave = anyWaiting();
                } catch (const std::exception& e) {
                    // Collected, not passed on: the check after both branches throws once, with
                    // the texts joined.
                    failures << QString::fromUtf8(e.what());
                    trace.append(QStringLiteral("|EXC.EXC:") + failures.constLast());
                }
            }
            trace.traceCall(logger());
            trace.append("|DONE");
        } else {
            trace.append("|PICKING...");
            const QString title =
                LocaleService::translate(QStringLiteral("modal.file.sign.download.choose.folder"));
            auto call = FileDialogs::instance().chooseFolder(title);
            const std::optional<QString> chosen = co_await std::move(call);
            const QString folder = chosen.value_or(QString());
            trace.append(chosen ? QStringLiteral("|PICKED:") + folder : QStringLiteral("|RESET1"));
            trace.traceCall(logger());
            // Covers a cancelled dialog and an empty answer alike. The documents keep their toSave
            // flag and pendingSave is not touched.
            if (folder.isEmpty()) {
                trace.append("|CANCEL");
            } else {
                for (const auto& document : documents) {
                    if (document->name.isEmpty() || !document->toSave) continue;
                    try {
                        // Signed names may come from outside: a plain file name, kept inside the folder.
                        auto saving = saveFile(*document, pathInFolder(folder, document->signedName), false);
                        const QString target = co_await std::move(saving);
                        written << target;
                        trace.append(QStringLiteral("|STORED: ") + target);
                    } catch (const std::exception& e) {
                        // This document keeps its to-save flag; the others go on.
                        failures << QString::fromUtf8(e.what());
                        trace.append(QStringLiteral("|EXC.EXC:") + failures.constLast());
                    }
                }
                if (failures.isEmpty()) pendingSave = anyWaiting();
                trace.traceCall(logger());
                trace.append("|DONE");
            }
        }
        // A document that could not be written makes the save a failure, never a success: it keeps its
        // flags and the workspace keeps offering to save it.
        if (!failures.isEmpty()) throw std::runtime_error(failures.join(QStringLiteral(" | ")).toStdString());
        // Reached after a cancel too, which therefore counts as completed. The caller may pass no
        // progress object.
        if (progress) {
            progress->percentStep(QStringLiteral("STORED.OK"));
            progress->status = SignProgressStatusType::completed;
        }
    } catch (const std::exception& e) {
        if (progress) {
            progress->percentStep(QStringLiteral("STORD.ERR"));
            progress->status = SignProgressStatusType::error;
        }
        trace.append("|ERROR ");
        logger().severe(QStringLiteral("SRV.STORE.DOCS.STORELOCAL.ERROR ") + QString::fromUtf8(e.what()));
        lastSaveFailure = QString::fromUtf8(e.what());
        // Told file by file when the documents were tried (a failure of the save itself, before any, is
        // told whole).
        if (!failures.isEmpty()) {
            lastSaveWritten = written;
            lastSaveNotWritten = failures;
        }
        // Counted up, not set, so that two failures with the same text can still be told apart.
        ++saveFailures;
    }
    trace.traceCall(logger());
    // The first call gives the stored function and the second pair of parentheses runs it. The
    // test is needed because calling an empty std::function throws. This runs after success,
    // cancel and failure alike.
    if (toolbarReset()) toolbarReset()();
}

// Saves without any dialog: each waiting document is tried in the Downloads folder and then in the
// data folder, and the first folder that takes it ends the search. A document written nowhere is
// listed with the reasons in the order tried, so "a.pdf" refused by both reads "a.pdf (first
// reason; second reason)".
StoreService::SavedAway StoreService::saveWaitingAway(QList<MultidocDocument*> documents) {
    TraceEvent trace(QStringLiteral("SRV.STORE.DOCS.AWAY ") + QString::number(documents.size()));
    SavedAway away;
    QStringList folders;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty()) {
        // Made when missing (as a download of the process interface makes it); a link is not made into.
        if (!QFileInfo::exists(downloads) && !platform::isLink(downloads)) QDir().mkpath(downloads);
        folders << downloads;
    }
    if (!_pathDoc.isEmpty()) folders << _pathDoc;
    for (MultidocDocument* document : documents) {
        if (document->name.isEmpty() || !document->toSave) continue;
        QStringList refusals;
        bool written = false;
        for (const QString& folder : std::as_const(folders)) {
            // A document without bytes counts as 0 here; contentToSave() then throws for it inside
            // the try, and the reason joins the refusals.
            const qint64 size = document->bytes ? document->bytes->size() : 0;
            if (const QString problem = signed_files::copiesProblem(folder, size); !problem.isEmpty()) {
                refusals << folder + QStringLiteral(": ") + problem;
                continue;
            }
            try {
                // Signed names may come from outside: a plain file name, kept inside the folder. Written
                // here, on the window's thread: the session ends after it, with nobody at the window.
                keepSaved(*document,
                          signed_files::writeUnderFreeName(pathInFolder(folder, document->signedName),
                                                           contentToSave(*document)));
                // Read after keepSaved(), which has passed the target to setFilePath(); before
                // that call it would not yet stand for the new file.
                away.written << document->path;
                trace.append(QStringLiteral("|STORED: ") + document->path);
                written = true;
                break;
            } catch (const std::exception& e) {
                refusals << QString::fromUtf8(e.what());
            }
        }
        if (written) continue;
        // Without folders the loop above has not run once, so the reason is added here; otherwise
        // the brackets below would be empty.
        if (folders.isEmpty()) refusals << QStringLiteral("there is no Downloads folder and no data folder");
        away.notWritten << document->name + QStringLiteral(" (") + refusals.join(QStringLiteral("; ")) +
                               QLatin1Char(')');
        trace.append(QStringLiteral("|NOT.STORED: ") + away.notWritten.constLast());
    }
    if (away.notWritten.isEmpty()) {
        pendingSave = false;
    } else {
        logger().severe(QStringLiteral("SRV.STORE.DOCS.AWAY.ERROR ") +
                        away.notWritten.join(QStringLiteral(" | ")));
    }
    trace.traceCall(logger());
    if (toolbarReset()) toolbarReset()();
    return away;
}

// Holds the callback in a function-local static and gives a reference to it, so setToolbarReset()
// assigns through the same call that the saves use to run it. It is created on first use and can
// be set before the service exists.
std::function<void()>& StoreService::toolbarReset() {
    static std::function<void()> reset;
    return reset;
}

void StoreService::setToolbarReset(std::function<void()> reset) {
    toolbarReset() = std::move(reset);
}

namespace {

// Unix permission bits of a file, as a ZIP entry's external attributes carry them.
zip_uint32_t unixMode(const QFileInfo& info) {
    const QFile::Permissions p = info.permissions();
    // The file type sits above the nine permission bits. A file that only its owner may read and
    // write gives 0100000 | 0400 | 0200 = 0100600.
    zip_uint32_t mode = 0100000;  // regular file
    const std::pair<QFile::Permission, zip_uint32_t> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    for (const auto& [permission, bit] : bits)
        if (p & permission) mode |= bit;
    return mode;
}

// The ZIP archive at `path` with one deflated entry per ".txt" file of `logsFolder`.
void zipLogs(const QString& path, const QString& logsFolder) {
    int error = 0;
    // Truncating drops the entries of a file already at this path. libzip only collects the
    // changes from here on; the archive is written by zip_close().
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create the archive " + path.toStdString());
    try {
        // Hidden files are taken in as well, and sorting by name gives the entries a steady order.
        const auto entries = QDir(logsFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (!info.filePath().endsWith(QLatin1String(".txt"))) continue;
            // Start 0 and length -1 stand for the whole file. Its content is read when the archive
            // is closed, so the log must still be there then.
            zip_source_t* source =
                zip_source_file(archive, QFile::encodeName(info.filePath()).constData(), 0, -1);
            if (!source) throw std::runtime_error(zip_strerror(archive));
            const zip_int64_t index = zip_file_add(archive, info.fileName().toUtf8().constData(), source,
                                                   ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // A source that was not accepted still belongs to this code and has to be freed.
                // After a successful add the archive owns it, and freeing it here would free it
                // twice.
                zip_source_free(source);
                throw std::runtime_error(zip_strerror(archive));
            }
            const auto i = static_cast<zip_uint64_t>(index);
            // The first call that fails ends the chain, and its error text is read from the
            // archive. The Unix mode belongs in the upper 16 bits of the attributes, hence the
            // shift: 0100600 is 0x8180 and becomes 0x81800000.
            if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) != 0 ||
                zip_file_set_mtime(archive, i, static_cast<time_t>(info.lastModified().toSecsSinceEpoch()),
                                   0) != 0 ||
                zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, unixMode(info) << 16) != 0)
                throw std::runtime_error(zip_strerror(archive));
        }
        // A successful close also frees the handle. A failed one leaves it open, so the handler
        // below can still discard it.
        if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
    } catch (...) {
        // Frees the handle without writing the archive. The exception already holds its own copy
        // of libzip's error text, so it stays readable.
        zip_discard(archive);
        throw;
    }
}

}  // namespace

// Removes old archives from the logs folder, zips the text logs into the temporary folder, asks
// for a target and writes the encrypted archive there. The caller learns the end from the outcome;
// the reason for a failure goes to the log only.
QCoro::Task<StoreService::LogExport> StoreService::zipCipherAndDownloadLog() {
    LogExport result;
    // The brand name comes from the translation file: only a plain file name goes into the path.
    const QString name = plainFileName(
        LocaleService::translate(QStringLiteral("label.brand.name")) + QStringLiteral("-Log-") +
        Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".zip"));
    const QString path = _pathTmp + QLatin1Char('/') + name;
    result.archivePath = path;
    // Not encrypted: it is deleted below, or at logout or exit when this call never gets there.
    _logArchive = path;
    VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.ZIP ") + path);
    try {
        const QString logs = sandboxLogs();
        // A leftover archive that cannot be deleted is logged and the export goes on, since
        // zipLogs() takes only ".txt" files.
        for (const QFileInfo& info : QDir(logs).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString entry = info.filePath();
            if ((entry.endsWith(QLatin1String(".zip")) || entry.endsWith(QLatin1String(".zip.p7e"))) &&
                !QFile::remove(entry))
                logger().severe(QStringLiteral("STORE.SERVICE.ZIP.ERROR cannot delete ") + entry);
        }
        zipLogs(path, logs);
        // The unencrypted archive lies on the disk for as long as the dialog below is open, so a
        // failure to restrict it ends the export.
        if (!QFile::setPermissions(path, platform::kUserOnlyFile))
            throw std::runtime_error("cannot restrict the archive to its user");
        VLOG_FINE(logger(), QStringLiteral("ZIP.FILE :") + path + QLatin1Char(' '));
        const QString title =
            LocaleService::translate(QStringLiteral("modal.settings.log.download.choose.folder"));
        // The suffix is added to the full name, giving one that ends in ".zip.p7e", an ending the
        // cleanup above also looks for.
        const QString suggested = name + QStringLiteral(".p7e");
        auto call = FileDialogs::instance().saveFile(title, suggested, QString());
        const std::optional<QString> chosen = co_await std::move(call);
        if (!chosen) {
            result.outcome = LogExport::Outcome::cancelled;
        } else {
            QFile archive(path);
            if (!archive.open(QIODevice::ReadOnly))
                throw std::runtime_error(archive.errorString().toStdString());
            const QByteArray encrypted = Utils::cipher(archive.readAll());
            // An archive that could not be encrypted is not exported at all (the cipher logged why).
            if (encrypted.isEmpty())
                throw std::runtime_error("the archive could not be encrypted; nothing was written");
            signed_files::writeReplacing(*chosen, encrypted);
            result.outcome = LogExport::Outcome::exported;
        }
    } catch (const std::exception& e) {
        result.outcome = LogExport::Outcome::failed;
        logger().severe(QStringLiteral("STORE.SERVICE.ZIP.ERROR ") + QString::fromUtf8(e.what()));
    }
    // Runs for an exported, cancelled or failed export alike. If the delete fails, _logArchive
    // keeps the path and discardTemporaries() tries again. The comparison protects the path of
    // another export that was started while this one waited for its dialog.
    if (QFile::exists(path) && !QFile::remove(path))
        logger().severe(QStringLiteral("STORE.SERVICE.ZIP.ERROR cannot delete ") + path);
    else if (_logArchive == path)
        _logArchive.clear();
    co_return result;
}

}  // namespace velmora::shared
