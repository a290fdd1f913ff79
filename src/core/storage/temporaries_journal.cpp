// The run's journal of temporaries and the clean-up of earlier runs.
#include "core/storage/temporaries_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>

namespace velmora {
namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kSaveKey = QStringLiteral("save");
const QString kTargetKey = QStringLiteral("target");
const QString kCopyKey = QStringLiteral("copy");

std::atomic<qint64> g_maxJournalBytes{TemporariesJournal::kMaxJournalBytes};
std::atomic<qint64> g_maxLineBytes{TemporariesJournal::kMaxLineBytes};

// Removes a file the journal names (the caller checked it is a temporary of the program's own making); a
// folder stays.
bool removeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return false;
    if (info.isDir() && !info.isSymLink()) return false;
    return QFile::remove(path);
}

// A path as the journal's lines give paths: absolute and clean.
QString cleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Absolute and normal, as the journal writes paths: a relative line would be read against whatever folder
// the next start runs in, and "." or ".." could lead anywhere.
bool isAbsoluteAndNormal(const QString& path) {
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path;
}

QByteArray lineOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

TemporariesJournal& TemporariesJournal::instance() {
    static TemporariesJournal journal;
    return journal;
}

void TemporariesJournal::setLimitsForTests(qint64 journalBytes, qint64 lineBytes) {
    g_maxJournalBytes = journalBytes > 0 ? journalBytes : kMaxJournalBytes;
    g_maxLineBytes = lineBytes > 0 ? lineBytes : kMaxLineBytes;
}

void TemporariesJournal::resetForTests() {
    setLimitsForTests(0, 0);
    TemporariesJournal& journal = instance();
    QMutexLocker locker(&journal._mutex);
    journal._lock.release();
    journal._journal.clear();
    journal._journalBytes = 0;
    journal._lockPath.clear();
    journal._copyFolders.clear();
    journal._copyCanonical.clear();
    journal._folderVerdicts.clear();
    journal._ignored.clear();
    journal._left.clear();
    journal._leftCount = 0;
}

bool TemporariesJournal::isSaveTemporaryName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-z]{1,13}\\.tmp$"));
    return pattern.match(fileName).hasMatch();
}

bool TemporariesJournal::isSaveTemporaryOf(const QString& fileName, const QString& targetName) {
    if (targetName.isEmpty()) return false;
    const QString head = QLatin1Char('.') + targetName + QLatin1Char('.');
    const QString tail = QStringLiteral(".tmp");
    if (fileName.size() < head.size() + 1 + tail.size() || !fileName.startsWith(head) ||
        !fileName.endsWith(tail))
        return false;
    // The random part, as a save writes it: a 64-bit number in base 36.
    const QString random = fileName.mid(head.size(), fileName.size() - head.size() - tail.size());
    if (random.size() > 13) return false;
    for (const QChar c : random)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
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

bool TemporariesJournal::isCopyFolder(const QString& folder) const {
    // The folders given (none of them a link, checked when they were given).
    if (_copyFolders.contains(folder)) return true;
    // Lines name few folders: each is looked at once.
    if (const auto known = _folderVerdicts.constFind(folder); known != _folderVerdicts.cend()) return *known;
    if (_folderVerdicts.size() >= 256) _folderVerdicts.clear();
    // The same folder reached by another path (a linked home), compared where both exist; never one that
    // is a link itself, which leads elsewhere whatever it was when the copy was made.
    const QString canonical = platform::isLink(folder) ? QString() : QFileInfo(folder).canonicalFilePath();
    const bool verdict = !canonical.isEmpty() && _copyCanonical.contains(canonical);
    _folderVerdicts.insert(folder, verdict);
    return verdict;
}

void TemporariesJournal::addCopyFolder(const QString& folder) {
    if (_copyFolders.contains(folder)) return;
    _copyFolders << folder;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) _copyCanonical << canonical;
    _folderVerdicts.clear();
}

QString TemporariesJournal::removable(const QString& line, QString* why) const {
    const auto left = [why](const QString& reason) {
        *why = reason;
        return QString();
    };
    QString copy, save, target;
    if (line.startsWith(QLatin1Char('{'))) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        const QJsonObject object = document.object();
        if (error.error == QJsonParseError::NoError && object.size() == 1 &&
            object.value(kCopyKey).isString()) {
            copy = object.value(kCopyKey).toString();
        } else if (error.error == QJsonParseError::NoError && object.size() == 2 &&
                   object.value(kSaveKey).isString() && object.value(kTargetKey).isString()) {
            save = object.value(kSaveKey).toString();
            target = object.value(kTargetKey).toString();
        } else {
            return left(QStringLiteral("not a line the program writes"));
        }
    } else {
        // A line of an earlier version: the bare path of a copy or of a save's temporary.
        const QString name = line.mid(line.lastIndexOf(QLatin1Char('/')) + 1);
        if (isSaveTemporaryName(name))
            return left(QStringLiteral("a save temporary named without its target"));
        if (!isCopyName(name)) return left(QStringLiteral("not a temporary the program makes"));
        copy = line;
    }
    if (!copy.isEmpty()) {
        if (!isAbsoluteAndNormal(copy)) return left(QStringLiteral("not an absolute, normal path"));
        const QFileInfo info(copy);
        if (!isCopyName(info.fileName())) return left(QStringLiteral("not the name of a copy"));
        if (!isCopyFolder(info.absolutePath()))
            return left(QStringLiteral("not directly inside a temporary folder of the program"));
        return copy;
    }
    if (!isAbsoluteAndNormal(save) || !isAbsoluteAndNormal(target))
        return left(QStringLiteral("not an absolute, normal path"));
    const QFileInfo temporary(save);
    const QFileInfo of(target);
    if (temporary.absolutePath() != of.absolutePath() ||
        !isSaveTemporaryOf(temporary.fileName(), of.fileName()))
        return left(QStringLiteral("not beside its target under the name a save gives it"));
    return save;
}

bool TemporariesJournal::actOnJournal(const QString& journal, QString* notRead,
                                      const std::function<void(const QString&)>& removed,
                                      const std::function<void(const QString&)>& kept,
                                      const std::function<void(const QString&, const QString&)>& left) const {
    // Read whole but never past the bound: a journal is a few lines a save, and one that has grown past
    // what a run writes is not one to act on.
    const qint64 maxBytes = g_maxJournalBytes;
    const platform::RegularFileRead read = platform::readRegularFile(journal, maxBytes);
    switch (read.outcome) {
        case platform::ReadOutcome::read:
            break;
        case platform::ReadOutcome::tooLarge:
            *notRead = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            return false;
        case platform::ReadOutcome::notRegular:
            *notRead = QStringLiteral("not a regular file of its own");
            return false;
        case platform::ReadOutcome::missing:
            *notRead = QStringLiteral("gone before it was read");
            return false;
        case platform::ReadOutcome::failed:
            *notRead = QStringLiteral("cannot be read: ") + read.error;
            return false;
    }
    const qint64 maxLine = g_maxLineBytes;
    const QByteArray& bytes = read.bytes;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) end = bytes.size();
        const QByteArrayView raw(bytes.constData() + from, end - from);
        from = end + 1;
        if (raw.isEmpty()) continue;
        if (raw.size() > maxLine) {
            left(QString::fromUtf8(raw.first(200)) + QStringLiteral("..."),
                 QStringLiteral("longer than %1 bytes").arg(maxLine));
            continue;
        }
        const QString line = QString::fromUtf8(raw);
        QString why;
        const QString path = removable(line, &why);
        if (path.isEmpty()) {
            left(line, why);
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue;
        if (info.isDir() && !info.isSymLink()) {
            left(line, QStringLiteral("a folder"));
            continue;
        }
        if (removeFile(path))
            removed(path);
        else
            kept(path);
    }
    return true;
}

void TemporariesJournal::noteLeft(const QString& line, const QString& reason) {
    if (++_leftCount <= kMaxLeftReported) _left << Skipped{line, reason};
}

QList<TemporariesJournal::Skipped> TemporariesJournal::ignoredJournals() const {
    QMutexLocker locker(&_mutex);
    return _ignored;
}

QList<TemporariesJournal::Skipped> TemporariesJournal::leftLines() const {
    QMutexLocker locker(&_mutex);
    return _left;
}

int TemporariesJournal::leftLineCount() const {
    QMutexLocker locker(&_mutex);
    return _leftCount;
}

QStringList TemporariesJournal::start(const QString& runsFolder, const QStringList& copyFolders) {
    QMutexLocker locker(&_mutex);
    QStringList removed;
    _ignored.clear();
    _left.clear();
    _leftCount = 0;
    // A folder that is a link is not the program's: nothing in it is read, removed or written.
    if (runsFolder.isEmpty() || platform::isLink(runsFolder) || !QFileInfo(runsFolder).isDir())
        return removed;
    _copyFolders.clear();
    _copyCanonical.clear();
    addCopyFolder(cleanPath(runsFolder));
    for (const QString& folder : copyFolders)
        if (!folder.isEmpty() && !platform::isLink(folder)) addCopyFolder(cleanPath(folder));

    // Journals of earlier runs: what those that ended named goes; those of running ones stay whole.
    const QDir runs(runsFolder);
    for (const QString& name : runs.entryList({kRunPrefix + QStringLiteral("*") + kJournalSuffix},
                                              QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QString journal = runs.filePath(name);
        const QString lock = journal.left(journal.size() - kJournalSuffix.size()) + kLockSuffix;
        if (platform::InstanceLock::isHeld(lock)) continue;
        // Only a journal a run wrote: a regular file of its own, not a link to another file or a folder.
        if (!platform::isOwnRegularFile(journal)) {
            _ignored << Skipped{journal, QStringLiteral("not a regular file of its own")};
            continue;
        }
        QString notRead;
        const bool read = actOnJournal(
            journal, &notRead, [&removed](const QString& path) { removed << path; }, [](const QString&) {},
            [this](const QString& line, const QString& why) { noteLeft(line, why); });
        if (!read) {
            _ignored << Skipped{journal, notRead};
            continue;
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

    // This run's own lock and journal.
    const QString id = kRunPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _lockPath = runs.filePath(id + kLockSuffix);
    _journalBytes = 0;
    if (_lock.acquire(_lockPath)) {
        QFile journal(runs.filePath(id + kJournalSuffix));
        if (journal.open(QIODevice::WriteOnly | QIODevice::NewOnly, platform::kUserOnlyFile))
            _journal = journal.fileName();
        else
            _lock.release();
    }
    return removed;
}

void TemporariesJournal::recordSave(const QString& temporary, const QString& target) {
    appendLine(lineOf({{kSaveKey, cleanPath(temporary)}, {kTargetKey, cleanPath(target)}}));
}

void TemporariesJournal::recordCopy(const QString& path) {
    const QString clean = cleanPath(path);
    {
        QMutexLocker locker(&_mutex);
        const QString folder = QFileInfo(clean).absolutePath();
        if (!_journal.isEmpty()) addCopyFolder(folder);
    }
    appendLine(lineOf({{kCopyKey, clean}}));
}

QStringList TemporariesJournal::finish() {
    QMutexLocker locker(&_mutex);
    QStringList kept;
    if (_journal.isEmpty()) return kept;
    // Lines this run did not write the way it writes lines are left alone.
    QString notRead;
    if (!actOnJournal(
            _journal, &notRead, [](const QString&) {}, [&kept](const QString& path) { kept << path; },
            [](const QString&, const QString&) {}))
        kept << _journal + QStringLiteral(": ") + notRead;
    // What could not be removed stays named in the journal; the next start, finding the lock free,
    // tries again.
    if (kept.isEmpty()) QFile::remove(_journal);
    _lock.release();
    if (kept.isEmpty()) QFile::remove(_lockPath);
    _journal.clear();
    _journalBytes = 0;
    _lockPath.clear();
    _copyFolders.clear();
    _copyCanonical.clear();
    _folderVerdicts.clear();
    return kept;
}

void TemporariesJournal::appendLine(const QByteArray& line) {
    QMutexLocker locker(&_mutex);
    if (_journal.isEmpty()) return;
    // Never past what a start reads: the journal stays one that is read whole.
    if (line.size() - 1 > g_maxLineBytes || _journalBytes + line.size() > g_maxJournalBytes) return;
    QFile journal(_journal);
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    // Handed to the system at once: the line must outlive a crash that comes after the temporary is made.
    if (journal.write(line) == line.size()) _journalBytes += line.size();
    journal.flush();
}

QString TemporariesJournal::journalPath() const {
    QMutexLocker locker(&_mutex);
    return _journal;
}

}  // namespace velmora
