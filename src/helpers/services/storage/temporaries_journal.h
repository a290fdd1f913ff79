// The temporaries this run makes, and the clean-up of those that earlier runs left behind.
//
// Each run holds a lock "run-<id>.lock" in the data folder's temporary folder for its whole life (the
// system drops it when the run ends, however it ends), and writes into "run-<id>.journal" the path of each
// temporary it makes, before making it: the hidden "." + name + "." + random + ".tmp" beside a file being
// saved, and the signed copies "<uuid>-<name>" of the temporary folders. A file replaced through QSaveFile
// is noted as the pattern of the temporary QSaveFile makes beside it ("<name>.XXXXXX", six letters or
// digits in place of the Xs, which the system may leave behind when it has no unnamed files) with the time
// of the save. At start, a journal whose lock nobody holds belongs to a run that has ended: the
// temporaries it lists that are still there are removed (for a pattern: the regular files beside the
// target that match it and were written at or after the noted time), then the journal and its lock. Copies
// "<uuid v4>-<name>" in the temporary folders that no running instance lists are removed too (they come from
// runs that kept no journal). Nothing else is touched: a listed path whose file name is not one the program
// makes stays where it is.
#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/file_system.h"

namespace velmora {

class TemporariesJournal {
public:
    static TemporariesJournal& instance();

    // Starts this run's journal in `runsFolder` (after cleaning up after the runs that ended) and looks
    // for stray copies in `copyFolders`. Answers the paths it removed. Does nothing for an empty folder.
    QStringList start(const QString& runsFolder, const QStringList& copyFolders);
    // Notes a temporary about to be made. Nothing when the journal has not started (tests, tools).
    void record(const QString& path);
    // Notes that QSaveFile is about to replace `target` (call it before QSaveFile::open).
    void recordSave(const QString& target);
    // This run's journal ("" before start).
    QString journalPath() const;

    // "." + name + "." + random + ".tmp": the hidden file a save writes before it takes its name.
    static bool isSaveTemporaryName(const QString& fileName);
    // "<name>." + six letters or digits: the temporary QSaveFile writes beside the file <name>.
    static bool isSaveFileTemporaryName(const QString& fileName, const QString& targetName);
    // "<uuid v4>-<name>": a signed copy of a temporary folder.
    static bool isCopyName(const QString& fileName);

    // Test seam: back to the state before start (this run's lock dropped, its files left).
    static void resetForTests();

private:
    void appendLine(const QString& line);

    mutable QMutex _mutex;
    QString _journal;
    QSet<QString> _savesNoted;
    platform::InstanceLock _lock;
};

}  // namespace velmora
