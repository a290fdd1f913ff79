// The temporaries this run makes, and the clean-up of those that earlier runs left behind.
//
// Each run holds a lock "run-<id>.lock" in the data folder's temporary folder for its whole life (the
// system drops it when the run ends, however it ends), and writes into "run-<id>.journal" one line for each
// temporary it makes, before making it: a JSON object naming a save's hidden temporary together with the
// target it is written for ({"save": "<folder>/.<name>.<random>.tmp", "target": "<folder>/<name>"}), or a
// copy "<uuid>-<name>" of the temporary folders ({"copy": "<path>"}). The journal names files only: no
// pattern, no folder.
//
// At start, a journal whose lock nobody holds belongs to a run that has ended: each file it names that is
// still there is removed when the line names it the way this program makes it, then the journal and its
// lock. A save's temporary goes only when it lies beside the target the same line names and bears exactly
// the name a save gives a temporary of that target; a copy only when it lies directly inside one of the
// program's temporary folders (never one that is a link). Paths must be absolute and normal (no "." or
// ".." segment). A line of an earlier version, a bare path, still removes a copy; a bare save temporary has
// no target to stand beside and is left. Every other line is left too, and reported. A journal that is not
// a regular file of its own (a link, a second name, a folder) or is larger than it may grow is not read,
// and is reported. Nothing a journal does not name is ever touched, whatever its name or age. At a normal
// end the run removes what its journal names, by the same rules, then its journal and its lock; what could
// not be removed stays named, for the next start.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/platform/file_system.h"

namespace velmora {

class TemporariesJournal {
public:
    // The most a journal may hold, and the longest line; a journal that has grown larger is not read, and
    // this run writes no line past either.
    static constexpr qint64 kMaxJournalBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxLineBytes = 64 * 1024;
    // Left lines past this many are counted, not kept.
    static constexpr int kMaxLeftReported = 100;

    // A journal not read, or a line not acted on, and why.
    struct Skipped {
        QString what;
        QString reason;
    };

    static TemporariesJournal& instance();

    // Cleans up after the runs that ended, then starts this run's journal in `runsFolder`. Copies
    // "<uuid>-<name>" are removed only directly inside `runsFolder` and `copyFolders` (the program's
    // temporary folders). Answers the paths it removed. Does nothing for an empty or missing folder, or one
    // that is a link.
    QStringList start(const QString& runsFolder, const QStringList& copyFolders = {});
    // The journals the last start() did not read.
    QList<Skipped> ignoredJournals() const;
    // The lines of ended runs' journals the last start() did not act on (the first kMaxLeftReported), and
    // how many there were in all.
    QList<Skipped> leftLines() const;
    int leftLineCount() const;
    // Notes a save's temporary about to be made beside its target. Nothing when the journal has not
    // started (tests, tools).
    void recordSave(const QString& temporary, const QString& target);
    // Notes a copy "<uuid>-<name>" about to be made; its folder is one of this run's temporary folders.
    void recordCopy(const QString& path);
    // The run ends: the temporaries its journal names are removed, then the journal and the lock; when
    // one cannot be removed the journal stays (with the lock dropped) for the next start. Answers the
    // paths that could not be removed.
    QStringList finish();
    // This run's journal ("" before start and after finish).
    QString journalPath() const;

    // "." + name + "." + random + ".tmp": the hidden file a save writes before it takes its name.
    static bool isSaveTemporaryName(const QString& fileName);
    // The same, for the target `targetName` exactly.
    static bool isSaveTemporaryOf(const QString& fileName, const QString& targetName);
    // "<uuid v4>-<name>": a copy of a temporary folder.
    static bool isCopyName(const QString& fileName);

    // Test seams: the size limits of a journal and a line (0: the constants above); back to the state
    // before start (this run's lock dropped, its files left).
    static void setLimitsForTests(qint64 journalBytes, qint64 lineBytes);
    static void resetForTests();

private:
    void appendLine(const QByteArray& line);
    // Acts on each line of the journal by the rules above: removes what it may, calls `removed` or
    // `kept` (a file it may remove that stays) with each path and `left` with each line it leaves.
    // False, with the reason, when the journal is not read at all.
    bool actOnJournal(const QString& journal, QString* notRead,
                      const std::function<void(const QString&)>& removed,
                      const std::function<void(const QString&)>& kept,
                      const std::function<void(const QString&, const QString&)>& left) const;
    // The file a line names for removal ("" when none), or why it is left.
    QString removable(const QString& line, QString* why) const;
    bool isCopyFolder(const QString& folder) const;
    // A folder where copies may lie (a clean absolute path).
    void addCopyFolder(const QString& folder);
    void noteLeft(const QString& line, const QString& reason);

    mutable QMutex _mutex;
    QString _journal;
    qint64 _journalBytes = 0;
    QString _lockPath;
    platform::InstanceLock _lock;
    // The folders where copies may lie (clean absolute paths), the same resolved, and what isCopyFolder()
    // found of other folders.
    QStringList _copyFolders;
    QStringList _copyCanonical;
    mutable QHash<QString, bool> _folderVerdicts;
    QList<Skipped> _ignored;
    QList<Skipped> _left;
    int _leftCount = 0;
};

}  // namespace velmora
