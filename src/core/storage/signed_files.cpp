// Writing signed documents.
#include "core/storage/signed_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QUuid>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/logging/logger.h"
#include "core/platform/file_system.h"
#include "core/storage/safe_path.h"
#include "core/storage/temporaries_journal.h"
#include "core/utils/utils.h"

namespace velmora::signed_files {
namespace {

constexpr int kMaxCandidates = 10000;

std::function<void(WriteStep)>& stepHook() {
    static std::function<void(WriteStep)> hook;
    return hook;
}

// Files are written on the pool and on the store's writer thread while a test sets or clears the hook:
// it is read and changed under this lock, and called outside it.
std::mutex& stepHookLock() {
    static std::mutex lock;
    return lock;
}

void reached(WriteStep step) {
    std::function<void(WriteStep)> hook;
    {
        const std::lock_guard<std::mutex> held(stepHookLock());
        hook = stepHook();
    }
    if (hook) hook(step);
}
constexpr int kTemporaryAttempts = 100;

std::runtime_error failure(const QString& path, const QString& reason) {
    return std::runtime_error((path + QStringLiteral(": ") + reason).toStdString());
}

const Logger& logger() {
    static const Logger l(QStringLiteral("SignedFiles"));
    return l;
}

// Links followed one after the other before the chain counts as a loop (the systems' own limit).
constexpr int kMaxLinks = 40;

// The file `path` names once every link on the way is followed, however many ("l1.pdf" -> "sub/l2.pdf"
// -> "../real.pdf" gives real.pdf); `path` itself when it is no link.
QString finalTarget(const QString& path) {
    QString current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        if (!QFileInfo(current).isSymLink()) return current;
        current = platform::linkTarget(current);
        if (current.isEmpty()) throw failure(path, QStringLiteral("the link cannot be read"));
    }
    throw failure(path, QStringLiteral("too many levels of links"));
}

// A new, hidden file beside `path` ("." + its name + a random part + ".tmp"), open for writing, created
// with `permissions` (within the person's umask) when given, else user-only for `Access::userOnly` and
// with the usual permissions of a new file otherwise.
void openTemporaryBeside(QFile& file, const QString& path, Access access,
                         std::optional<QFile::Permissions> permissions = std::nullopt) {
    const QFileInfo target(path);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        file.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                         QString::number(QRandomGenerator::system()->generate64(), 36) +
                         QStringLiteral(".tmp"));
        // Noted before it exists, so a later run removes it if this one ends before it takes its name.
        TemporariesJournal::instance().recordSave(file.fileName(), path);
        reached(WriteStep::noted);
        if (!permissions && access == Access::userOnly) permissions = platform::kUserOnlyFile;
        const bool opened = permissions ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly, *permissions)
                                        : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened) {
            reached(WriteStep::opened);
            return;
        }
        // The system's reason, read before anything else can change it.
        const QString reason = file.errorString();
        if (!file.exists()) throw failure(path, reason);
    }
    throw failure(path, QStringLiteral("no temporary file could be created beside it"));
}

}  // namespace

QString sameFolderDetail(const QStringList& folders) {
    for (const QString& folder : folders)
        if (folder != folders.constFirst()) return QStringLiteral("|NOT.SAME");
    return QStringLiteral("|SAME:") + (folders.isEmpty() ? QString() : folders.constFirst());
}

void writeReplacing(const QString& path, const QByteArray& bytes, Access access) {
    // A link is followed to its last target: the file the chain names is replaced and each link stays
    // a link.
    const QString target = finalTarget(path);
    const QFileInfo existing(target);
    // A file the user protected from writing is not replaced by a rename around it.
    if (existing.exists() && !existing.isWritable())
        throw failure(path, QStringLiteral("the file is not writable"));
    QFile file;
    // A file that is replaced keeps its permissions: the temporary is created with them, since a disk that
    // refuses to change permissions afterwards (many network shares) still takes them at creation. It is
    // readable while it is written by those who may read the file it replaces, and it holds what that
    // file will hold a moment later, in the same folder. A new file gets what the person's umask gives.
    // On Windows permissions at creation become an access list of their own; the usual creation there
    // inherits the folder's, as the replaced file did.
    const bool keepsPermissions = existing.exists() && access == Access::usual;
#ifdef Q_OS_WIN
    openTemporaryBeside(file, target, access);
#else
    openTemporaryBeside(file, target, access,
                        keepsPermissions ? std::optional(existing.permissions()) : std::nullopt);
#endif
    QString reason = platform::writeAll(file, bytes);
    reached(WriteStep::written);
    if (reason.isEmpty()) platform::syncToDisk(file, &reason);
    reached(WriteStep::synced);
    // Then exactly the replaced file's permissions (the umask may have narrowed them at creation), where
    // the file system lets them be changed: a disk mounted through FUSE refuses, and the file is written
    // all the same.
    QString refused;
    if (reason.isEmpty() && keepsPermissions &&
        !platform::copyPermissions(file, existing.permissions(), &refused))
        VLOG_INFO(logger(), QStringLiteral("SIGNED.FILES.PERMISSIONS not copied to ") + target +
                                QStringLiteral(": ") + refused);
    file.close();
    if (reason.isEmpty() && platform::moveReplacing(file.fileName(), target, &reason)) {
        reached(WriteStep::moved);
        return;
    }
    file.remove();
    throw failure(path, reason);
}

bool writeNew(const QString& path, const QByteArray& bytes, Access access) {
    if (QFileInfo::exists(path)) return false;
    QFile file;
    openTemporaryBeside(file, path, access);
    QString reason = platform::writeAll(file, bytes);
    reached(WriteStep::written);
    if (reason.isEmpty()) platform::syncToDisk(file, &reason);
    reached(WriteStep::synced);
    file.close();
    if (reason.isEmpty()) {
        switch (platform::moveWithoutReplacing(file.fileName(), path, &reason)) {
            case platform::MoveOutcome::moved:
                reached(WriteStep::moved);
                return true;
            case platform::MoveOutcome::targetExists:
                file.remove();
                return false;
            case platform::MoveOutcome::failed:
                break;
        }
    }
    file.remove();
    throw failure(path, reason);
}

QString writeUnderFreeName(const QString& path, const QByteArray& bytes) {
    if (writeNew(path, bytes)) return path;
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = path.left(cut + 1);
    const QString fileName = path.mid(cut + 1);
    const QString extension = Utils::getExtension(fileName);
    const QString stem =
        extension.isEmpty() ? fileName : fileName.left(fileName.size() - extension.size() - 1);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    for (int i = 1; i < kMaxCandidates; ++i) {
        const QString candidate = folder + stem + QLatin1Char('-') + QString::number(i) + suffix;
        if (writeNew(candidate, bytes)) return candidate;
    }
    throw std::runtime_error((QStringLiteral("No free name for ") + path).toStdString());
}

QString copiesProblem(const QString& folder, qint64 bytes) {
    if (folder.isEmpty()) return QStringLiteral("there is no temporary folder");
    if (platform::isLink(folder)) return QStringLiteral("it is a link, not followed");
    const QFileInfo info(folder);
    if (!info.exists()) return QStringLiteral("it is not there");
    if (!info.isDir()) return QStringLiteral("it is not a folder");
    if (!info.isWritable()) return QStringLiteral("it cannot be written");
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReady()) {
        if (disk.isReadOnly()) return QStringLiteral("its disk is read-only");
        const qint64 free = disk.bytesAvailable();
        if (free >= 0 && free < bytes)
            return QStringLiteral("%1 bytes are free on its disk, %2 are needed").arg(free).arg(bytes);
    }
    return {};
}

QString writeTemporaryCopy(const QString& folder, const QString& name, const QByteArray& bytes) {
    // No temporary folder (it could not be made, or is a link): never the working folder in its place.
    if (folder.isEmpty()) throw failure(plainFileName(name), QStringLiteral("there is no temporary folder"));
    const QString path = pathInFolder(
        folder, QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + plainFileName(name));
    TemporariesJournal::instance().recordCopy(path);
    reached(WriteStep::copy);
    if (!writeNew(path, bytes, Access::userOnly)) throw failure(path, QStringLiteral("the file exists"));
    return path;
}

QString TemporaryCopies::write(const QString& folder, const QString& signedName, const QByteArray& bytes,
                               const QString& previous) {
    const QString path = writeTemporaryCopy(folder, signedName, bytes);
    keep(path, previous);
    return path;
}

void TemporaryCopies::keep(const QString& path, const QString& previous) {
    _paths << path;
    if (!previous.isEmpty() && _paths.contains(previous) && QFile::remove(previous))
        _paths.removeAll(previous);
}

bool TemporaryCopies::discard(const QString& path) {
    if (path.isEmpty() || !_paths.contains(path)) return true;
    if (QFile::exists(path) && !QFile::remove(path)) return false;
    _paths.removeAll(path);
    return true;
}

QStringList TemporaryCopies::discardAll() {
    QStringList kept;
    for (const QString& path : std::as_const(_paths))
        if (QFile::exists(path) && !QFile::remove(path)) kept << path;
    _paths = kept;
    return kept;
}

void setWriteStepHookForTests(std::function<void(WriteStep)> hook) {
    const std::lock_guard<std::mutex> held(stepHookLock());
    stepHook().swap(hook);
}

}  // namespace velmora::signed_files
