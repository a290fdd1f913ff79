// Writing signed documents.
#include "helpers/services/storage/signed_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>
#include <stdexcept>

#include "helpers/services/storage/temporaries_journal.h"
#include "helpers/utils/safe_path.h"
#include "helpers/utils/utils.h"
#include "platform/file_system.h"

namespace velmora::signed_files {
namespace {

// Puts bytes on disk so that a target name shows either its old state or the complete new content.
// writeReplacing leaves the swap to QSaveFile; writeNew fills a hidden temporary, syncs it and
// moves it to a name that must still be free. writeUnderFreeName and TemporaryCopies::write both
// build on writeNew. Temporaries are noted in the journal before they are created, and failures
// leave as std::runtime_error carrying the path and the reason.
constexpr int kMaxCandidates = 10000;
constexpr int kTemporaryAttempts = 100;

std::runtime_error failure(const QString& path, const QString& reason) {
    return std::runtime_error((path + QStringLiteral(": ") + reason).toStdString());
}

// Writes all the bytes. A short write is retried for the rest, so that a failure surfaces as the
// system's own reason ("No space left on device") and not as a silent short count. Answers "" or the
// reason.
QString writeAll(QFileDevice& file, const QByteArray& bytes) {
    qint64 written = 0;
    while (written < bytes.size()) {
        // With 10 bytes and a first write of 6, the next round offers the 4 bytes from offset 6. A
        // step of 0 also counts as failure, or the loop would never end.
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) return file.errorString();
        written += step;
    }
    return {};
}

// A new, hidden file beside `path` ("." + its name + a random part + ".tmp"), open for writing.
void openTemporaryBeside(QFile& file, const QString& path, Access access) {
    // The same folder keeps the later move within one file system.
    const QFileInfo target(path);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        file.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                         QString::number(QRandomGenerator::system()->generate64(), 36) +
                         QStringLiteral(".tmp"));
        // Noted before it exists, so a later run removes it if this one ends before it takes its name.
        TemporariesJournal::instance().record(file.fileName());
        // NewOnly makes the open fail when the name is taken, so a file of someone else is never
        // truncated.
        const bool opened = access == Access::userOnly ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                                                   platform::kUserOnlyFile)
                                                       : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened) return;
        // The system's reason, read before anything else can change it.
        const QString reason = file.errorString();
        // Only a name collision is worth another random name. If no such file exists, the folder
        // itself refuses, and further attempts would fail the same way.
        if (!file.exists()) throw failure(path, reason);
    }
    throw failure(path, QStringLiteral("no temporary file could be created beside it"));
}

}  // namespace

// Folders are compared as plain text with the first one, so "/a" and "/a/" count as different.
QString sameFolderDetail(const QStringList& folders) {
    for (const QString& folder : folders)
        if (folder != folders.constFirst()) return QStringLiteral("|NOT.SAME");
    return QStringLiteral("|SAME:") + (folders.isEmpty() ? QString() : folders.constFirst());
}

void writeReplacing(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes beside the target, syncs to the disk and renames over it only when all went well.
    QSaveFile file(path);
    TemporariesJournal::instance().recordSave(path);
    if (!file.open(QIODevice::WriteOnly)) throw failure(path, file.errorString());
    const QString reason = writeAll(file, bytes);
    if (!reason.isEmpty()) {
        // The unfinished temporary is given up and the file at the path stays as it was.
        file.cancelWriting();
        throw failure(path, reason);
    }
    if (!file.commit()) throw failure(path, file.errorString());
}

// False means only that the name is taken; every other failure throws.
bool writeNew(const QString& path, const QByteArray& bytes, Access access) {
    // Spares the writing when the name is already taken. The move below still decides, since a
    // file can appear in between.
    if (QFileInfo::exists(path)) return false;
    QFile file;
    openTemporaryBeside(file, path, access);
    QString reason = writeAll(file, bytes);
    // Synced before the move, so the final name does not appear ahead of its content after a power
    // loss.
    if (reason.isEmpty()) platform::syncToDisk(file, &reason);
    // Windows refuses to rename a file that is still open.
    file.close();
    if (reason.isEmpty()) {
        switch (platform::moveWithoutReplacing(file.fileName(), path, &reason)) {
            case platform::MoveOutcome::moved:
                return true;
            case platform::MoveOutcome::targetExists:
                file.remove();
                return false;
            case platform::MoveOutcome::failed:
                break;
        }
    }
    // Reached when the write, the sync or the move failed; the reason is held apart from the file,
    // so removing it cannot change the message.
    file.remove();
    throw failure(path, reason);
}

QString writeUnderFreeName(const QString& path, const QByteArray& bytes) {
    if (writeNew(path, bytes)) return path;
    // For "/d/report.pdf" the cut is 2, which gives folder "/d/", stem "report" and suffix ".pdf",
    // so the first candidate is "/d/report-1.pdf". Without a separator the cut is -1 and the
    // folder stays empty.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = path.left(cut + 1);
    const QString fileName = path.mid(cut + 1);
    const QString extension = Utils::getExtension(fileName);
    const QString stem =
        extension.isEmpty() ? fileName : fileName.left(fileName.size() - extension.size() - 1);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // Tries -1 to -9999. A candidate taken by another program meanwhile is just skipped, while a
    // real write error ends the loop by its exception.
    for (int i = 1; i < kMaxCandidates; ++i) {
        const QString candidate = folder + stem + QLatin1Char('-') + QString::number(i) + suffix;
        if (writeNew(candidate, bytes)) return candidate;
    }
    throw std::runtime_error((QStringLiteral("No free name for ") + path).toStdString());
}

QString TemporaryCopies::write(const QString& folder, const QString& signedName, const QByteArray& bytes,
                               const QString& previous) {
    const QString path = pathInFolder(folder, QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                  QLatin1Char('-') + plainFileName(signedName));
    // Notes the final name; writeNew notes its hidden temporary separately.
    TemporariesJournal::instance().record(path);
    if (!writeNew(path, bytes, Access::userOnly)) throw failure(path, QStringLiteral("the file exists"));
    _paths << path;
    // Removed only after the new copy stands, so a failed write leaves the previous one usable.
    // Paths this object did not write are never deleted, and one that cannot be removed stays
    // listed.
    if (!previous.isEmpty() && _paths.contains(previous) && QFile::remove(previous))
        _paths.removeAll(previous);
    return path;
}

bool TemporaryCopies::discard(const QString& path) {
    // A path not tracked here is left alone and reported as done.
    if (path.isEmpty() || !_paths.contains(path)) return true;
    // A file that is already gone counts as discarded; one that cannot be removed stays tracked
    // for a later try.
    if (QFile::exists(path) && !QFile::remove(path)) return false;
    _paths.removeAll(path);
    return true;
}

QStringList TemporaryCopies::discardAll() {
    QStringList kept;
    for (const QString& path : std::as_const(_paths))
        if (QFile::exists(path) && !QFile::remove(path)) kept << path;
    // Only the copies still on disk stay tracked, so a later call tries them again.
    _paths = kept;
    return kept;
}

}  // namespace velmora::signed_files
