// Writing signed documents where the user chose, shared by both local stores: the folder check of a
// save, replacing a file the user agreed to replace, and writing a new file without ever replacing one.
// Every write goes first to a temporary file in the target's folder, flushed and synced to the disk, and
// only then takes its name: a crash leaves no truncated file under a signed document's name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora::signed_files {

// "|SAME:<folder>" when all the given folders are one, else "|NOT.SAME" ("|SAME:" for none).
QString sameFolderDetail(const QStringList& folders);

// Who may read a file the program writes: the usual permissions of a new file, or its user alone (the
// temporary signed copies).
enum class Access { usual, userOnly };

// Writes the bytes to the path through a hidden temporary beside it (noted in the run's journal before it
// exists), renamed over any file there; a file that is replaced keeps its permissions, unless `access` is
// userOnly (also on a disk that refuses to change them, as far as the person's umask lets a new file have
// them: the temporary is created with them); a link is followed. Raises std::runtime_error with the system's
// error text when it cannot.
void writeReplacing(const QString& path, const QByteArray& bytes, Access access = Access::usual);

// Writes the bytes to the path when no file is there. False, leaving nothing behind, when one is; raises
// std::runtime_error with the system's error text when it cannot write.
bool writeNew(const QString& path, const QByteArray& bytes, Access access = Access::usual);

// Writes the bytes to the path when no file is there, else to "<stem>-<n>.<ext>" with the first free n
// (stem and extension split on the file-name part only; no extension gives "<stem>-<n>"). No file is ever
// replaced. Answers the path written; raises std::runtime_error with the system's error text when it
// cannot write.
QString writeUnderFreeName(const QString& path, const QByteArray& bytes);

// Why copies of `bytes` in all cannot be written into `folder` now, "" when they can: no folder given, a
// link in its place (never followed), nothing or no folder there, a folder this user may not write, or a
// disk with fewer bytes free. Writes nothing, so a caller can ask before it spends what cannot be had back.
QString copiesProblem(const QString& folder, qint64 bytes);

// Writes a copy "<uuid>-<name>" (a plain file name, kept inside `folder`), readable by the user alone and
// named in the run's journal before it exists, and answers its path. Raises on failure. Safe on any thread.
QString writeTemporaryCopy(const QString& folder, const QString& name, const QByteArray& bytes);

// The temporary signed copies one local store wrote in this run, readable by the user alone. A copy is
// deleted when the same document gets a newer one, and all of them when the store discards them (at
// logout and at exit); files the store did not write are never touched.
class TemporaryCopies {
public:
    // Writes the copy "<uuid>-<signed name>" (a plain file name, kept inside `folder`) and answers its path;
    // the document's `previous` copy is deleted when it is one of ours. Raises on failure.
    QString write(const QString& folder, const QString& signedName, const QByteArray& bytes,
                  const QString& previous);
    // The second half of write(), for a copy written by writeTemporaryCopy on another thread (a copy of
    // megabytes is written on the pool): `path` becomes one of ours, and `previous` is deleted as write()
    // deletes it.
    void keep(const QString& path, const QString& previous);
    // Deletes one copy of ours (a path it did not write is left alone). False when it could not be deleted.
    bool discard(const QString& path);
    // Deletes every copy still there. Answers the paths that could not be deleted.
    QStringList discardAll();
    const QStringList& paths() const { return _paths; }

private:
    QStringList _paths;
};

// The steps of a write, in order: the temporary noted in the journal, made, its bytes written, synced to the
// disk, moved to its name; "copy" is a temporary copy's name noted before its write begins.
enum class WriteStep { copy, noted, opened, written, synced, moved };
// Test seam: called at each step (nullptr: none), so a test can end the process at any of them.
void setWriteStepHookForTests(std::function<void(WriteStep)> hook);

}  // namespace velmora::signed_files
