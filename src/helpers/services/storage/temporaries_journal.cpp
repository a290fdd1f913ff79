// The run's journal of temporaries and the clean-up of earlier runs.
#include "helpers/services/storage/temporaries_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace velmora {
namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kJournalSuffix = QStringLiteral(".journal");
// The end of a journal line that notes a QSaveFile save: "<target>.XXXXXX @<ms since the epoch>".
const QString kSaveFileTemplate = QStringLiteral(".XXXXXX");
const QString kSaveTimeMark = QStringLiteral(" @");
// The clock resolution of the coarsest file systems (FAT keeps even seconds).
constexpr qint64 kFileTimeSlackMs = 2000;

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

// The QSaveFile temporaries beside the target a journal line notes ("<target>.XXXXXX @<ms>"), written at
// or after the noted time, are removed. Answers the paths removed; nothing for a line of another form.
QStringList removeSaveFileTemporaries(const QString& line) {
    const qsizetype mark = line.lastIndexOf(kSaveTimeMark);
    if (mark < 0) return {};
    bool ok = false;
    const qint64 savedAt = line.mid(mark + kSaveTimeMark.size()).toLongLong(&ok);
    const QString pattern = line.left(mark);
    if (!ok || !pattern.endsWith(kSaveFileTemplate)) return {};
    const QFileInfo target(pattern.left(pattern.size() - kSaveFileTemplate.size()));
    if (target.fileName().isEmpty()) return {};
    const QDir folder = target.absoluteDir();
    QStringList removed;
    // Every file is looked at by name: a wildcard filter would read brackets in the name as a pattern.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!TemporariesJournal::isSaveFileTemporaryName(entry.fileName(), target.fileName())) continue;
        if (entry.isSymLink() || !entry.isFile()) continue;
        if (entry.lastModified().toMSecsSinceEpoch() < savedAt - kFileTimeSlackMs) continue;
        if (QFile::remove(entry.filePath())) removed << entry.filePath();
    }
    return removed;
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
    journal._savesNoted.clear();
}

bool TemporariesJournal::isSaveTemporaryName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-z]{1,13}\\.tmp$"));
    return pattern.match(fileName).hasMatch();
}

bool TemporariesJournal::isSaveFileTemporaryName(const QString& fileName, const QString& targetName) {
    if (targetName.isEmpty() || fileName.size() != targetName.size() + 7 ||
        !fileName.startsWith(targetName) || fileName.at(targetName.size()) != QLatin1Char('.'))
        return false;
    for (const QChar c : QStringView(fileName).mid(targetName.size() + 1))
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

bool TemporariesJournal::isCopyName(const QString& fileName) {
    if (fileName.size() < 38 || fileName.at(36) != QLatin1Char('-')) return false;
    const QString head = fileName.left(36);
    const QUuid uuid = QUuid::fromString(head);
    // Only the form the program writes: lower-case, without braces, random (version 4).
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.toString(QUuid::WithoutBraces) == head;
}

QStringList TemporariesJournal::start(const QString& runsFolder, const QStringList& copyFolders) {
    QMutexLocker locker(&_mutex);
    QStringList removed;
    if (runsFolder.isEmpty() || !QFileInfo(runsFolder).isDir()) return removed;

    // The copies there are now, listed before any journal is read: a running instance notes a copy in its
    // journal before it makes it, so each copy seen here is in its journal by the time that is read.
    QStringList strayCandidates;
    for (const QString& folder : copyFolders) {
        if (folder.isEmpty()) continue;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (isCopyName(name)) strayCandidates << dir.filePath(name);
    }

    // Journals of earlier runs: the temporaries of those that ended go; those of running ones stay.
    const QDir runs(runsFolder);
    QSet<QString> listedByRunning;
    for (const QString& name :
         runs.entryList({kRunPrefix + QStringLiteral("*") + kJournalSuffix}, QDir::Files)) {
        const QString journal = runs.filePath(name);
        const QString lock = journal.left(journal.size() - kJournalSuffix.size()) + kLockSuffix;
        const QStringList listed = journalLines(journal);
        if (platform::InstanceLock::isHeld(lock)) {
            for (const QString& path : listed) listedByRunning.insert(QDir::cleanPath(path));
            continue;
        }
        for (const QString& path : listed) {
            if (removeOwn(path))
                removed << path;
            else
                removed << removeSaveFileTemporaries(path);
        }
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
    for (const QString& path : strayCandidates)
        if (!listedByRunning.contains(QDir::cleanPath(path)) && removeOwn(path)) removed << path;

    // This run's own lock and journal.
    const QString id = kRunPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (_lock.acquire(runs.filePath(id + kLockSuffix))) {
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

void TemporariesJournal::recordSave(const QString& target) {
    const QString path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    {
        // Once per target and run: the first save's time covers every later one.
        QMutexLocker locker(&_mutex);
        if (_journal.isEmpty() || _savesNoted.contains(path)) return;
        _savesNoted.insert(path);
    }
    appendLine(path + kSaveFileTemplate + kSaveTimeMark +
               QString::number(QDateTime::currentMSecsSinceEpoch()));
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
