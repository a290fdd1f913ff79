// The process local store.
#include "model/store/process/store_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/platform/file_system.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/safe_path.h"
#include "core/storage/signed_files.h"
#include "core/utils/off_thread.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/shared/store_service.h"

namespace velmora::process {

StoreService& StoreService::instance() {
    static StoreService service;
    return service;
}

void StoreService::resetForTests() {
    instance()._pathTmp.clear();
    instance()._tmpRefusal.clear();
    instance()._copies = {};
    instance().lastCopy = {};
    instance().copiesAsked = 0;
}

QString StoreService::documentsFolder() {
    // Without a home folder (HOME unset) the platform would put the Documents folder at the file-system
    // root; the folder then follows the standalone twin's home (USERPROFILE, else the user database).
    if (!QDir(QDir::homePath()).isRoot())
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString home = shared::StoreService::homeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Documents");
}

void StoreService::init() {
    const QString documents = documentsFolder();
    const QString tmp = documents + QStringLiteral("/tmp");
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP: ") + tmp);
    // The Documents folder itself may not exist yet on a fresh account: its parents are made too. The
    // temporary folder holds signed copies: made for its user alone, but a "tmp" the person already has
    // keeps its mode (the copies in it are its user's alone). A temporary folder that is a link, or lies
    // in a Documents folder that is one, is not used, as in the standalone twin.
    QString reason;
    if (documents.isEmpty())
        _tmpRefusal = tmp + QStringLiteral(": no Documents folder");
    else if (platform::isLink(documents))
        _tmpRefusal = tmp + QStringLiteral(": its folder is a link, not followed");
    else if (!platform::makeUserOnlyFolder(tmp, &reason))
        _tmpRefusal = tmp + QStringLiteral(": ") + reason;
    else
        _pathTmp = tmp;
    if (_pathTmp.isEmpty())
        consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP.ERROR: cannot use ") + _tmpRefusal);
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.DOC: ") + documents);
}

void StoreService::initStorage() {
    auto& bean = SignerBean::instance();
    const KeyValueStore* store = shared::StoreService::instance().keyValueStore();
    if (!store)
        return logger().severe(QStringLiteral("STORE.SERVICE.INIT.ERROR the key-value store is not open"));
    bean.actorId = store->getString(QStringLiteral("velmora.userid")).value_or(QString());
    bean.settings.setLanguage(store->getString(QStringLiteral("language")));
    bean.email = store->getString(QStringLiteral("velmora.email")).value_or(QString());
    bean.hideTutorial = store->getString(QStringLiteral("hide.tutorial")).value_or(QStringLiteral("0"));
}

QCoro::Task<> StoreService::sandboxStoreTemporary(VelmoraDocument& document, QByteArray bytes) {
    try {
        // Document names come from the platform: only a plain file name goes into the temporary folder.
        auto writing = offThread([folder = _pathTmp, name = document.signedName, bytes = std::move(bytes)] {
            return signed_files::writeTemporaryCopy(folder, name, bytes);
        });
        const QString path = co_await std::move(writing);
        _copies.keep(path, document.tempPath);
        document.tempPath = path;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("STORE.SERVICE.STORED.ERROR ") + QString::fromUtf8(e.what()));
    }
}

void StoreService::discardTemporaries() {
    for (const QString& path : _copies.discardAll())
        logger().severe(QStringLiteral("STORE.SERVICE.DISCARD.ERROR cannot delete ") + path);
}

void StoreService::toSave(bool flag) {
    VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.TOSAVE ") +
                            (flag ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<> StoreService::localStoreDocuments(QList<VelmoraDocument*> documents, QString label,
                                                StreamCompleting* completing, StreamSigning* signing) {
    TraceEvent trace(QStringLiteral("ON.SAVE.STORE.SERVICE.PICKER.INTO |") + label + QLatin1Char('|'));
    try {
        const auto pending = [](const VelmoraDocument* document) {
            return document->pendingSave && !document->fileName.isEmpty();
        };
        // Nothing signed waits for its save: no folder is asked for (a signer retyping a refused code
        // would type into the picker).
        if (std::none_of(documents.begin(), documents.end(), pending)) {
            trace.append("|NOTHING.TO.SAVE");
            trace.traceCall(logger());
            co_return;
        }
        if (documents.size() > 1) {
            QStringList folders;
            for (const VelmoraDocument* document : documents) {
                if (!document->pendingSave || document->fileName.isEmpty()) continue;
                const int cut = std::max(document->path.lastIndexOf(QLatin1Char('/')),
                                         document->path.lastIndexOf(QLatin1Char('\\')));
                folders << (cut < 0 ? QString() : document->path.left(cut)) + QLatin1Char('/');
            }
            trace.append(signed_files::sameFolderDetail(folders));
        }
        const QString title =
            LocaleService::translate(QStringLiteral("modal.file.sign.download.choose.folder"));
        auto call = FileDialogs::instance().chooseFolder(title, documentsFolder());
        const std::optional<QString> chosen = co_await std::move(call);
        if (!chosen || chosen->isEmpty()) {
            trace.append("|RESET1|CANCEL");
            // A declined save ends each document's step all the same.
            if (completing)
                for (const VelmoraDocument* document : documents)
                    if (pending(document)) completing->percentStep(QStringLiteral("NOT.SAVED"));
        } else {
            trace.append(QLatin1Char('|') + *chosen);
            for (VelmoraDocument* document : documents) {
                if (document->fileName.isEmpty() || !document->pendingSave) continue;
                const VelmoraDocument::ContentHold hold = co_await document->holdContent();
                if (!document->bytes)
                    throw std::runtime_error(
                        (document->fileName + QStringLiteral(" has no content")).toStdString());
                // Signed names come from the platform: a plain file name, kept inside the chosen folder,
                // and a file already there is never replaced: the first free "-<n>" name is taken. The
                // document is written on the pool, the window going on meanwhile.
                auto writing =
                    offThread([path = pathInFolder(*chosen, document->signedName), bytes = *document->bytes] {
                        return signed_files::writeUnderFreeName(path, bytes);
                    });
                const QString target = co_await std::move(writing);
                trace.append(QStringLiteral("|STORED: ") + target);
                document->pendingSave = false;
                document->setFilePath(target);
                if (completing) completing->percentStep(QStringLiteral("SAVED"));
            }
            toSave(false);
        }
        if (signing) {
            signing->percentStep(QStringLiteral("STORED.OK"));
            signing->status = SigningStatusType::completed;
        }
    } catch (const std::exception& e) {
        if (signing) {
            signing->percentStep(QStringLiteral("STORD.ERR"));
            signing->status = SigningStatusType::failed;
        }
        trace.append(QStringLiteral("|ERROR ") + QString::fromUtf8(e.what()));
        logger().severe(QStringLiteral("ON.SAVE.STORE.SERVICE.ERROR ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
}

}  // namespace velmora::process
