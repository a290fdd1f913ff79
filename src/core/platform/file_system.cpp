// File-system facilities of the operating system.
#include "core/platform/file_system.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#endif

namespace velmora::platform {
namespace {

// Does file work that depends on the operating system: durable writes, moves, link checks, private
// folders, a process lock and size-capped reads, with Windows and POSIX branches where the calls
// differ. Failures come back as return values, often with the system's text. The one object behind
// limits() is shared by the whole process: writeAll(), copyPermissions() and the non-Windows
// moveWithoutReplacing() consult it, and writeAll() also uses up its spaceLeft. A durable save
// runs writeAll(), then syncToDisk(), then a move.
FileSystemLimits& limits() {
    static FileSystemLimits current;
    return current;
}

}  // namespace

void setFileSystemLimitsForTests(const FileSystemLimits& next) {
    limits() = next;
}

QString linkTarget(const QString& link) {
#ifdef Q_OS_WIN
    return QFileInfo(link).symLinkTarget();
#else
    // readlink() adds no terminator and cuts a long target without an error, so the length is
    // taken from its result and a completely filled buffer counts as unreadable: 4095 bytes are
    // accepted, 4096 are not.
    std::vector<char> buffer(4096);
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), buffer.data(), buffer.size());
    if (size <= 0 || size_t(size) >= buffer.size()) return QString();
    const QString text = QFile::decodeName(QByteArray(buffer.data(), size));
    const QFileInfo info(link);
    // The folder is resolved before the target is joined to it, because cleanPath() removes ".."
    // by text alone. With /a/b linked to /c/d and the link /a/b/l holding ../x, the result is /c/x
    // and not /a/x. An absolute target passes through absoluteFilePath() unchanged.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath(QDir(folder.isEmpty() ? info.absolutePath() : folder).absoluteFilePath(text));
#endif
}

bool isOwnRegularFile(const QString& path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && !info.isShortcut();
#else
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return false;
    // lstat() describes the name itself, so a link fails S_ISREG. A second hard link raises
    // st_nlink to 2 and the file is refused, since writing through one name would change the
    // other.
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid();
#endif
}

bool copyPermissions(QFile& file, QFile::Permissions permissions, QString* error) {
    if (limits().refusePermissions) {
        if (error) *error = qt_error_string(ENOSYS);
        return false;
    }
    if (file.setPermissions(permissions)) return true;
    if (error) *error = file.errorString();
    return false;
}

QString writeAll(QFileDevice& file, const QByteArray& bytes) {
    // A write over the limit is refused whole and leaves the limit untouched: with 10 left, 6
    // bytes pass and leave 4, and the next 6 fail.
    if (limits().spaceLeft >= 0) {
        if (bytes.size() > limits().spaceLeft) return qt_error_string(ENOSPC);
        limits().spaceLeft -= bytes.size();
    }
    qint64 written = 0;
    // write() may take only a part: if 7 of 10 bytes go, the next call starts at offset 7 for the
    // remaining 3. Empty input skips the loop and succeeds.
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        // Zero counts as failure too; otherwise a device that takes nothing would keep this loop
        // running forever.
        if (step <= 0) return file.errorString();
        written += step;
    }
    return {};
}

bool syncToDisk(QFile& file, QString* error) {
    // QFile may still hold bytes in its own buffer, which the system's sync call cannot see, so
    // they are handed over first.
    if (!file.flush()) {
        if (error) *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        if (error) *error = qt_error_string(static_cast<int>(GetLastError()));
        return false;
    }
#else
    if (::fsync(file.handle()) != 0) {
        if (error) *error = qt_error_string(errno);
        return false;
    }
#endif
    return true;
}

QString accountHomeFolder() {
#ifdef Q_OS_WIN
    const QString profile = QString::fromLocal8Bit(qgetenv("USERPROFILE"));
    return profile.isEmpty() || QDir(profile).isRoot() ? QString() : QDir::cleanPath(profile);
#else
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() answers -1 when it sets no limit, hence the fallback size. The strings in entry
    // point into this buffer, so the folder is copied into a QString before the buffer goes away.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return QString();
    const QString home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir(home).isRoot()) return QString();
    return home;
#endif
}

bool ensureHomeVariable() {
#ifdef Q_OS_WIN
    return true;  // Qt finds the profile folder without HOME
#else
    if (!qEnvironmentVariableIsEmpty("HOME")) return true;
    const QString home = accountHomeFolder();
    if (home.isEmpty()) return false;
    // This changes the environment of the whole process, so it belongs before code that reads HOME
    // and before other threads use the environment.
    return qputenv("HOME", QFile::encodeName(home));
#endif
}

MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return MoveOutcome::moved;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return MoveOutcome::targetExists;
    if (error) *error = qt_error_string(static_cast<int>(code));
    return MoveOutcome::failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    // The comma expression stands in for a refusing file system: it sets errno to EINVAL and
    // yields -1, so a test takes the same path to hard links as a real refusal.
    const int renamed = limits().refuseNoReplaceRename ? (errno = EINVAL, -1)
                                                       : ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD,
                                                                     target.constData(), RENAME_NOREPLACE);
    if (renamed == 0) return MoveOutcome::moved;
    if (errno == EEXIST) return MoveOutcome::targetExists;
    // A file system without that kind of rename: a hard link, which never replaces either.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        if (error) *error = qt_error_string(errno);
        return MoveOutcome::failed;
    }
#endif
    // link() gives the file its second name and fails with EEXIST if that is taken; removing the
    // old name then completes the move. In between, both names lead to the same file. Outside
    // Linux this is the first attempt.
    const int linked =
        limits().refuseLinks ? (errno = EPERM, -1) : ::link(source.constData(), target.constData());
    if (linked == 0) {
        ::unlink(source.constData());
        return MoveOutcome::moved;
    }
    if (errno == EEXIST) return MoveOutcome::targetExists;
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
        if (error) *error = qt_error_string(errno);
        return MoveOutcome::failed;
    }
    // No hard links either (FAT, exFAT, many network shares): the name is checked free and the file
    // renamed into place, as careful programs do there. Another program taking the name between the check
    // and the rename would lose its file to this one; such file systems offer nothing better.
    struct stat status {};
    // lstat() makes a dangling link count as a taken name, which stat() would report as missing.
    if (::lstat(target.constData(), &status) == 0) return MoveOutcome::targetExists;
    // Only ENOENT shows that the name is free. After another lstat() error the rename is skipped,
    // and that error is the one reported below.
    if (errno == ENOENT && ::rename(source.constData(), target.constData()) == 0) return MoveOutcome::moved;
    if (error) *error = qt_error_string(errno);
    return MoveOutcome::failed;
#endif
}

bool moveReplacing(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error) *error = qt_error_string(static_cast<int>(GetLastError()));
    return false;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (error) *error = qt_error_string(errno);
    return false;
#endif
}

bool isLink(const QString& path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isSymbolicLink() || info.isJunction();
#else
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
#endif
}

bool makeUserOnlyFolder(const QString& path, QString* reason) {
    const auto refused = [reason](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    if (path.isEmpty()) return refused(QStringLiteral("no folder given"));
    // A link would lead whatever is written there later into a folder of the person's own.
    const QString isALink = QStringLiteral("it is a link, not followed");
    // This has to precede isDir(), which follows links and would accept a link to a folder.
    if (isLink(path)) return refused(isALink);
    const QFileInfo info(path);
    if (info.isDir()) return true;
    if (info.exists()) return refused(QStringLiteral("it is not a folder"));
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return refused(QStringLiteral("its parent cannot be made"));
    // Created for its user alone at once (the umask can only narrow that). A folder that appeared
    // meanwhile is someone else's making: taken as it is, unless it is a link.
    if (QDir().mkdir(path, kUserOnlyFolder)) return true;
    // mkdir() also fails when the name was taken since the first checks, so the link test is
    // repeated before the folder is accepted.
    if (isLink(path)) return refused(isALink);
    return QFileInfo(path).isDir() || refused(QStringLiteral("it cannot be made"));
}

InstanceLock::Outcome InstanceLock::tryAcquire(const QString& path, QString* reason) {
    // The old lock goes first, so a failed attempt leaves this object holding nothing. Kept open,
    // a lock on the same path would also conflict with the new opening.
    release();
    const auto unavailable = [reason](const QString& why) {
        if (reason) *reason = why;
        return Outcome::unavailable;
    };
#ifdef Q_OS_WIN
    const auto name = reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16());
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle =
            CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return unavailable(qt_error_string(int(GetLastError())));
    OVERLAPPED whole{};
    // Only byte 0 is locked, which works on an empty file as well; isHeld() must probe the same
    // range or it would miss the lock.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION) return Outcome::heldElsewhere;
        return unavailable(qt_error_string(int(error)));
    }
    _handle = reinterpret_cast<qintptr>(handle);
#else
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The second opening covers files and folders that cannot be opened for writing; EISDIR is the
    // folder case. A link fails with ELOOP because of O_NOFOLLOW, is not retried and ends as
    // unavailable.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR))
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return unavailable(qt_error_string(errno));
    // flock belongs to the open file: a second open of the same file, in this process too, conflicts.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Outcome::heldElsewhere;
        return unavailable(qt_error_string(error));
    }
    _handle = fd;
#endif
    return Outcome::acquired;
}

void InstanceLock::release() {
    if (_handle == -1) return;
#ifdef Q_OS_WIN
    CloseHandle(reinterpret_cast<HANDLE>(_handle));
#else
    ::close(static_cast<int>(_handle));  // drops the lock
#endif
    _handle = -1;
}

bool InstanceLock::isHeld(const QString& path) {
#ifdef Q_OS_WIN
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED whole{};
    const bool free =
        LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole);
    if (free) UnlockFileEx(handle, 0, 1, 0, &whole);
    CloseHandle(handle);
    return !free;
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // The probe tries to take the lock itself. If it succeeds, nobody held it, and the close()
    // below gives it back at once. Only EWOULDBLOCK means held; a file system without locks
    // answers false.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
#endif
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    RegularFileRead result;
    QFile file;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists()) {
        result.outcome = ReadOutcome::missing;
        return result;
    }
    if (!info.isFile()) {
        result.outcome = ReadOutcome::notRegular;
        return result;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.isSequential()) {
        result.outcome = ReadOutcome::notRegular;
        return result;
    }
    if (file.size() > maxBytes) {
        result.outcome = ReadOutcome::tooLarge;
        return result;
    }
#else
    // Opened without waiting (a FIFO would block until a writer came), then checked as opened.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.outcome = ReadOutcome::missing;
        } else {
            result.error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.outcome = ReadOutcome::notRegular;
        return result;
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        result.outcome = ReadOutcome::tooLarge;
        return result;
    }
    // AutoCloseHandle makes QFile the owner of fd once this succeeds; until then, each refusal has
    // to close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.error = file.errorString();
        return result;
    }
#endif
    // A file that grew since the check is refused rather than read past the cap.
    QByteArray bytes = file.read(maxBytes + 1);
    // read() gives an empty array both for an empty file and for a failure; only error() tells
    // them apart.
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    // With a cap of 100, a file that has grown to 150 yields 101 bytes and is refused, while
    // exactly 100 pass.
    if (bytes.size() > maxBytes) {
        result.outcome = ReadOutcome::tooLarge;
        return result;
    }
    result.outcome = ReadOutcome::read;
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace velmora::platform
