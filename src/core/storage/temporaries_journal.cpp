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

// Removes a temporary of the program's own making; a folder, or a name the program does not make, stays.
bool removeOwn(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!TemporariesJournal::isSaveTemporaryName(name) && !TemporariesJournal::isCopyName(name)) return false;
    if (!info.exists() && !info.isSymLink()) return false;
    if (info.isDir() && !info.isSymLink()) return false;
    return QFile::remove(path);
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

QStringList TemporariesJournal::start(const QString& runsFolder) {
    QMutexLocker locker(&_mutex);
    QStringList removed;
    if (runsFolder.isEmpty() || !QFileInfo(runsFolder).isDir()) return removed;

    // Journals of earlier runs: what those that ended named goes; those of running ones stay whole.
    const QDir runs(runsFolder);
    for (const QString& name :
         runs.entryList({kRunPrefix + QStringLiteral("*") + kJournalSuffix}, QDir::Files)) {
        const QString journal = runs.filePath(name);
        const QString lock = journal.left(journal.size() - kJournalSuffix.size()) + kLockSuffix;
        if (platform::InstanceLock::isHeld(lock)) continue;
        for (const QString& path : journalLines(journal))
            if (removeOwn(path)) removed << path;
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

QStringList TemporariesJournal::finish() {
    QMutexLocker locker(&_mutex);
    QStringList kept;
    if (_journal.isEmpty()) return kept;
    for (const QString& path : journalLines(_journal)) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue;
        if (!removeOwn(path)) kept << path;
    }
    // What could not be removed stays named in the journal; the next start, finding the lock free,
    // tries again.
    if (kept.isEmpty()) QFile::remove(_journal);
    _lock.release();
    if (kept.isEmpty()) QFile::remove(_lockPath);
    _journal.clear();
    _lockPath.clear();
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
