// The day's log file: opening, appending with a flush per line, reopening at a change of day, pruning.
#include "core/logging/logger_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include "core/platform/file_system.h"
#include "core/utils/clock.h"

namespace velmora {

LoggerManager& LoggerManager::instance() {
    static LoggerManager manager;
    return manager;
}

LoggerManager::LoggerManager() : _logger(QStringLiteral("LoggerManager  ")) {}

bool LoggerManager::isLogFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-log\\.txt$"));
    return pattern.match(name).hasMatch();
}

void LoggerManager::initialize(const QString& logsFolder) {
    _logDirectory = logsFolder;
    _prunes = true;
    // The logs tell what the user did: their user alone may read them.
    if (logsFolder.isEmpty() || !platform::makeUserOnlyFolder(logsFolder)) {
        _logger.severe(QStringLiteral("Cannot create the logs folder: ") + logsFolder);
        return;
    }
    if (!openLogFileAndDeleteOlderOne()) return;
    _enabled = true;
}

void LoggerManager::join(const QString& logsFolder) {
    _logDirectory = logsFolder;
    _prunes = false;
    if (logsFolder.isEmpty() || platform::isLink(logsFolder) || !QFileInfo(logsFolder).isDir()) return;
    _enabled = openLogFileAndDeleteOlderOne();
}

bool LoggerManager::openLogFileAndDeleteOlderOne() {
    _dateLoggin = Clock::instance().now();
    if (_file.isOpen()) _file.close();
    _file.setFileName(_logDirectory + QLatin1Char('/') + dayPrefix(_dateLoggin.date()) +
                      QStringLiteral("-log.txt"));
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    platform::kUserOnlyFile)) {
        _logger.severe(QStringLiteral("Cannot open the log file ") + _file.fileName() + QStringLiteral(": ") +
                       _file.errorString());
        _enabled = false;
        return false;
    }
    consoleLine(QStringLiteral("Log file: ") + _file.fileName());

    // Only our own day files are pruned; a folder or a foreign file in the logs folder is never touched,
    // and a deletion that fails is logged without turning file logging off.
    const QStringList files = _prunes ? getLogFilesList() : QStringList();
    if (files.size() > 3) {
        const QString oldest = _logDirectory + QLatin1Char('/') + files.first();
        if (!QFile::remove(oldest))
            _logger.severe(QStringLiteral("Cannot delete the old log file ") + oldest);
    }
    return true;
}

QStringList LoggerManager::getLogFilesList() const {
    QStringList names;
    const auto entries =
        QDir(_logDirectory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : entries)
        if (isLogFileName(info.fileName())) names << info.fileName();
    names.sort();
    return names;
}

void LoggerManager::log(const QString& line) {
    if (!_enabled) return;
    log(line, logLocalTime(Clock::instance().nowMs()).date());
}

void LoggerManager::log(const QString& line, const QDate& day) {
    if (!_enabled) return;
    writeLine(line.toUtf8() + '\n', day);
}

void LoggerManager::writeLine(const QByteArray& bytes, const QDate& day) {
    if (!_enabled) return;
    if (day != _dateLoggin.date() && !openLogFileAndDeleteOlderOne()) return;
    // Written line by line, straight to the system (the file is unbuffered): a crash loses no line
    // written before it.
    if (_file.write(bytes) != bytes.size())
        consoleLine(QStringLiteral("Log write failed: ") + _file.errorString());
}

void LoggerManager::resetForTests() {
    if (_file.isOpen()) _file.close();
    _enabled = false;
    _prunes = true;
    _logDirectory.clear();
}

}  // namespace velmora

namespace velmora {

namespace {

// Whether the console leads nowhere: no standard output at all (a windowed program started without a
// console), or the null device. Decided once, when the root listener is installed: a line written there
// would cost a system call and be lost.
bool consoleDiscards() {
#ifdef Q_OS_WIN
    const int fd = _fileno(stdout);
    if (fd < 0) return true;
    const intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2;
#else
    struct stat out {};
    if (fstat(fileno(stdout), &out) != 0) return true;
    struct stat null {};
    return S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 && out.st_rdev == null.st_rdev;
#endif
}

}  // namespace

int installRootLogListener() {
    const bool toConsole = !consoleDiscards();
    return Logger::addRecordListener([toConsole](const LogRecord& record) {
        // One line, made and converted once for both the console and the file.
        QByteArray line = formatLogLine(record).toUtf8();
        line.append('\n');
        if (toConsole) {
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
            std::fflush(stdout);
        }
        LoggerManager::instance().writeLine(line, record.time.date());
    });
}

}  // namespace velmora
