// The temporaries this run makes, and the clean-up of those that earlier runs left behind.
//
// Each run holds a lock "run-<id>.lock" in the data folder's temporary folder for its whole life (the
// system drops it when the run ends, however it ends), and writes into "run-<id>.journal" the full path of
// each temporary it makes, before making it: the hidden "." + name + "." + random + ".tmp" a save writes
// beside its target before renaming it into place, and the copies "<uuid>-<name>" of the temporary
// folders. The journal names files only: no pattern, no folder.
//
// At start, a journal whose lock nobody holds belongs to a run that has ended: each path it names that is
// still there is removed when it is one the program makes, then the journal and its lock. A line acts
// only when it is absolute and normal (no "." or ".." segment) and names a file (never a folder) that is
// either a hidden save temporary (by its name, beside the target it was written for) or a copy
// "<uuid>-<name>" lying directly inside one of the program's temporary folders; any other line is
// skipped. A journal that is not a regular file of its own (a link, a folder) is not read at all, and
// is reported. Nothing a journal does not name is ever touched, whatever its name or age. At a normal end
// the run removes what its journal names, by the same rules, then its journal and its lock; what could
// not be removed stays named, for the next start.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include "core/platform/file_system.h"

namespace velmora {

class TemporariesJournal {
public:
    static TemporariesJournal& instance();

    // Cleans up after the runs that ended, then starts this run's journal in `runsFolder`. Copies
    // "<uuid>-<name>" are removed only directly inside `runsFolder` and `copyFolders` (the program's
    // temporary folders). Answers the paths it removed. Does nothing for an empty or missing folder.
    QStringList start(const QString& runsFolder, const QStringList& copyFolders = {});
    // The journals the last start() did not read, since they are no regular file of their own.
    QStringList ignoredJournals() const;
    // Notes a temporary about to be made. Nothing when the journal has not started (tests, tools).
    void record(const QString& path);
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
    // "<uuid v4>-<name>": a copy of a temporary folder.
    static bool isCopyName(const QString& fileName);

    // Test seam: back to the state before start (this run's lock dropped, its files left).
    static void resetForTests();

private:
    void appendLine(const QString& line);
    // Whether the journal line names a temporary this program makes, by the rules above.
    bool actsOn(const QString& line) const;
    bool isCopyFolder(const QString& folder) const;

    mutable QMutex _mutex;
    QString _journal;
    QString _lockPath;
    platform::InstanceLock _lock;
    // The folders where copies may lie (clean absolute paths).
    QStringList _copyFolders;
    QStringList _ignored;
};

}  // namespace velmora
