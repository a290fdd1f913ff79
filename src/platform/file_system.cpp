// File-system facilities of the operating system.
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace velmora::platform {

bool syncToDisk(QFile& file, QString* error) {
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
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    if (errno == EEXIST) return MoveOutcome::targetExists;
    // A file system without that kind of rename: a hard link, which never replaces either.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        if (error) *error = qt_error_string(errno);
        return MoveOutcome::failed;
    }
#endif
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveOutcome::moved;
    }
    if (errno == EEXIST) return MoveOutcome::targetExists;
    if (error) *error = qt_error_string(errno);
    return MoveOutcome::failed;
#endif
}

bool makeUserOnlyFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.isDir()) {
        const QString parent = info.absolutePath();
        if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) return false;
        // Created user-only at once; a folder that appeared meanwhile is taken as it is, then restricted.
        if (!QDir().mkdir(path, kUserOnlyFolder) && !QFileInfo(path).isDir()) return false;
    }
    // A folder made earlier with wider permissions is restricted too.
    return QFile::setPermissions(path, kUserOnlyFolder);
}

}  // namespace velmora::platform
