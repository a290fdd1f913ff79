// File-system facilities the portable Qt calls do not offer: forcing written data onto the disk, moving a
// file into place without ever replacing one, and folders only their user may enter.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velmora::platform {

// Forces what was written to the open file onto the disk. False, with the system's error text in
// `error`, when the system cannot.
bool syncToDisk(QFile& file, QString* error);

// The home folder the system's user database gives the program's user ("" when it has none, or names the
// file-system root). Read when HOME is unset: the rest of the program then never puts a folder at the
// root. On Windows, where there is no such database, the profile folder the system reports.
QString accountHomeFolder();

// Makes sure HOME names a folder before anything asks for one: when it is unset or empty it is set from
// accountHomeFolder(). False when there is no home to set, and the program must not start.
bool ensureHomeVariable();

enum class MoveOutcome { moved, targetExists, failed };

// Gives the file `from` the name `to` in the same folder, never in place of an existing file:
// `targetExists` leaves both files as they were. `failed` carries the system's error text. Atomic where
// the file system offers a rename that never replaces, or hard links; where it refuses both (FAT and
// exFAT disks mounted through FUSE, many network shares), the name is checked free and the file renamed
// into place.
MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error);

// Gives the file `from` the name `to` in the same folder, atomically replacing a file there: a reader
// sees the old file or the new one, never a mix. False, with the system's error text, when it cannot.
bool moveReplacing(const QString& from, const QString& to, QString* error);

// The absolute path the link `link` names (one step: it may be a link again), read as the system reads
// it: a relative target from the folder that really holds the link, so that a ".." in it leaves that
// folder even when a linked folder led there. "" when `link` is no link or cannot be read.
QString linkTarget(const QString& link);

// True when `path` itself (not what a link names) is a regular file of this user's with no other name (no
// second hard link): a file the program wrote for itself, not one that leads to another.
bool isOwnRegularFile(const QString& path);

// Gives the open file `file` the permissions `permissions`. False, with the system's error text, where
// the file system refuses (FAT and exFAT disks mounted through FUSE answer "Function not implemented").
bool copyPermissions(QFile& file, QFile::Permissions permissions, QString* error);

// Writes all the bytes to the open file. A short write is retried for the rest, so that a failure
// surfaces as the system's own reason ("No space left on device") and not as a silent short count.
// Answers "" or the reason.
QString writeAll(QFileDevice& file, const QByteArray& bytes);

// Test seam: what a file system refuses, as one mounted through FUSE or a network share does: copying
// permissions, the rename that never replaces and hard links; and the room left on it for what
// writeAll() writes (-1: no limit), past which a write fails with "No space left on device".
struct FileSystemLimits {
    bool refusePermissions = false;
    bool refuseNoReplaceRename = false;
    bool refuseLinks = false;
    qint64 spaceLeft = -1;
};
void setFileSystemLimitsForTests(const FileSystemLimits& limits);

// Permissions of a folder or file its user alone may use (0700 for a folder, 0600 for a file).
constexpr QFile::Permissions kUserOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kUserOnlyFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// True when `path` itself (not what it names) is a symbolic link, or on Windows a junction.
bool isLink(const QString& path);

// Makes the folder for its user alone (its missing parents with the usual permissions). A folder that
// already exists is taken as it is: the program changes the mode of no folder it did not make (a folder of
// the same name may be the person's own). A folder that is a link is neither followed nor used. False,
// with the reason in `reason`, when it is a link, is no folder or cannot be made.
bool makeUserOnlyFolder(const QString& path, QString* reason = nullptr);

// Reads a file handed over from outside. Only a regular file of at most `maxBytes` is read; what the path
// names is checked on the opened file itself (a file swapped in after a check is not read), and opening a
// FIFO or device never waits for a writer.
// A lock on a file that the system drops when the process ends, however it ends (a crash, a kill): the
// mark of a running instance. Another process, or another InstanceLock of this one, sees it as held.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Outcome { acquired, heldElsewhere, unavailable };
    // Takes the lock on `path` without waiting, creating the file when needed. A file that cannot be
    // opened for writing (a read-only folder or file) is locked through a read-only opening: a lock needs
    // no write access. A folder is locked itself (not on Windows). `heldElsewhere` when another holds it;
    // `unavailable` when it cannot be opened or its file system keeps no locks, with the system's reason in
    // `reason`.
    Outcome tryAcquire(const QString& path, QString* reason = nullptr);
    // True when tryAcquire() took it.
    bool acquire(const QString& path) { return tryAcquire(path) == Outcome::acquired; }
    // Drops the lock (the file stays).
    void release();
    bool held() const { return _handle != -1; }

    // True when a running process holds the lock on `path`; false for a missing or unlocked file.
    static bool isHeld(const QString& path);

private:
    qintptr _handle = -1;  // the open file (a descriptor, or a handle on Windows); -1: none
};

enum class ReadOutcome { read, missing, notRegular, tooLarge, failed };
struct RegularFileRead {
    ReadOutcome outcome = ReadOutcome::failed;
    QByteArray bytes;
    QString error;  // the system's text for failed
};
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace velmora::platform
