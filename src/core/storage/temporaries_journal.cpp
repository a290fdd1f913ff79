// The run's journal of temporaries and the clean-up of earlier runs.
#include "core/storage/temporaries_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace velmora {
namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kJournalSuffix = QStringLiteral(".journal");

// The paths a journal lists, one per line.
QStringList journalLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) lines << QString::fromUtf8(line);
    return lines;
}

// Removes a file the journal names (the caller checked it is a temporary of the program's own making); a
// folder stays.
bool removeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return false;
    if (info.isDir() && !info.isSymLink()) return false;
    return QFile::remove(path);
}

// A folder as the journal's lines give folders: absolute and clean.
QString cleanFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

}  // namespace

TemporariesJournal& TemporariesJournal::instance() {
    static TemporariesJournal journal;
    return journal;
}

void TemporariesJournal::resetForTests() {
    TemporariesJournal& journal = instance();
    QMutexLocker locker(&journal._mutex);
    journal._lock.release();
    journal._journal.clear();
    journal._lockPath.clear();
    journal._copyFolders.clear();
    journal._ignored.clear();
}

bool TemporariesJournal::isSaveTemporaryName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-z]{1,13}\\.tmp$"));
    return pattern.match(fileName).hasMatch();
}

bool TemporariesJournal::isCopyName(const QString& fileName) {
    if (fileName.size() < 38 || fileName.at(36) != QLatin1Char('-')) return false;
    const QString head = fileName.left(36);
    const QUuid uuid = QUuid::fromString(head);
    // Only the form the program writes: lower-case, without braces, random (version 4).
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.toString(QUuid::WithoutBraces) == head;
}

bool TemporariesJournal::isCopyFolder(const QString& folder) const {
    if (_copyFolders.contains(folder)) return true;
    // The same folder reached by another path (a linked home): compared where both exist.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    for (const QString& known : _copyFolders)
        if (QFileInfo(known).canonicalFilePath() == canonical) return true;
    return false;
}

bool TemporariesJournal::actsOn(const QString& line) const {
    // Absolute and normal, as record() writes them: a relative line would be read against whatever
    // folder the next start runs in, and "." or ".." could lead anywhere.
    if (!QDir::isAbsolutePath(line) || QDir::cleanPath(line) != line) return false;
    const QFileInfo info(line);
    const QString name = info.fileName();
    if (isCopyName(name)) return isCopyFolder(info.absolutePath());
    return isSaveTemporaryName(name);
}

QStringList TemporariesJournal::ignoredJournals() const {
    QMutexLocker locker(&_mutex);
    return _ignored;
}

QStringList TemporariesJournal::start(const QString& runsFolder, const QStringList& copyFolders) {
    QMutexLocker locker(&_mutex);
    QStringList removed;
    _ignored.clear();
    if (runsFolder.isEmpty() || !QFileInfo(runsFolder).isDir()) return removed;
    _copyFolders.clear();
    _copyFolders << cleanFolder(runsFolder);
    for (const QString& folder : copyFolders)
        if (!folder.isEmpty()) _copyFolders << cleanFolder(folder);

    // Journals of earlier runs: what those that ended named goes; those of running ones stay whole.
    const QDir runs(runsFolder);
    for (const QString& name : runs.entryList({kRunPrefix + QStringLiteral("*") + kJournalSuffix},
                                              QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QString journal = runs.filePath(name);
        const QString lock = journal.left(journal.size() - kJournalSuffix.size()) + kLockSuffix;
        if (platform::InstanceLock::isHeld(lock)) continue;
        // Only a journal a run wrote: a regular file of its own, not a link to another file or a folder.
        if (!platform::isOwnRegularFile(journal)) {
            _ignored << journal;
            continue;
        }
        for (const QString& path : journalLines(journal))
            if (actsOn(path) && removeFile(path)) removed << path;
        QFile::remove(journal);
        QFile::remove(lock);
    }
    // Locks left without a journal (a run that ended before it noted anything).
    for (const QString& name :
         runs.entryList({kRunPrefix + QStringLiteral("*") + kLockSuffix}, QDir::Files)) {
        const QString lock = runs.filePath(name);
        const QString journal = lock.left(lock.size() - kLockSuffix.size()) + kJournalSuffix;
        if (!QFileInfo::exists(journal) && !platform::InstanceLock::isHeld(lock)) QFile::remove(lock);
    }

    // This run's own lock and journal.
    const QString id = kRunPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _lockPath = runs.filePath(id + kLockSuffix);
    if (_lock.acquire(_lockPath)) {
        QFile journal(runs.filePath(id + kJournalSuffix));
        if (journal.open(QIODevice::WriteOnly | QIODevice::NewOnly, platform::kUserOnlyFile))
            _journal = journal.fileName();
        else
            _lock.release();
    }
    return removed;
}

void TemporariesJournal::record(const QString& path) {
    appendLine(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

void TemporariesJournal::recordCopy(const QString& path) {
    const QString line = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    {
        QMutexLocker locker(&_mutex);
        const QString folder = QFileInfo(line).absolutePath();
        if (!_journal.isEmpty() && !_copyFolders.contains(folder)) _copyFolders << folder;
    }
    appendLine(line);
}

QStringList TemporariesJournal::finish() {
    QMutexLocker locker(&_mutex);
    QStringList kept;
    if (_journal.isEmpty()) return kept;
    for (const QString& path : journalLines(_journal)) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue;
        // A line this run did not write the way it writes lines is left alone.
        if (!actsOn(path)) continue;
        if (!removeFile(path)) kept << path;
    }
    // What could not be removed stays named in the journal; the next start, finding the lock free,
    // tries again.
    if (kept.isEmpty()) QFile::remove(_journal);
    _lock.release();
    if (kept.isEmpty()) QFile::remove(_lockPath);
    _journal.clear();
    _lockPath.clear();
    _copyFolders.clear();
    return kept;
}

void TemporariesJournal::appendLine(const QString& line) {
    QMutexLocker locker(&_mutex);
    if (_journal.isEmpty()) return;
    QFile journal(_journal);
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    // Handed to the system at once: the line must outlive a crash that comes after the temporary is made.
    journal.write(line.toUtf8() + '\n');
    journal.flush();
}

QString TemporariesJournal::journalPath() const {
    QMutexLocker locker(&_mutex);
    return _journal;
}

}  // namespace velmora
