// The day's log file: opening, appending with a flush per line, reopening at a change of day, pruning.
#include "helpers/services/logger_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "helpers/utils/clock.h"
#include "platform/file_system.h"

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
    // The logs tell what the user did: their user alone may read them.
    if (logsFolder.isEmpty() || !platform::makeUserOnlyFolder(logsFolder)) {
        _logger.severe(QStringLiteral("Cannot create the logs folder: ") + logsFolder);
        return;
    }
    if (!openLogFileAndDeleteOlderOne()) return;
    _enabled = true;
}

bool LoggerManager::openLogFileAndDeleteOlderOne() {
    _dateLoggin = Clock::instance().now();
    if (_file.isOpen()) _file.close();
    _file.setFileName(_logDirectory + QLatin1Char('/') + dayPrefix(_dateLoggin.date()) +
                      QStringLiteral("-log.txt"));
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append, platform::kUserOnlyFile)) {
        _logger.severe(QStringLiteral("Cannot open the log file ") + _file.fileName() + QStringLiteral(": ") +
                       _file.errorString());
        _enabled = false;
        return false;
    }
    consoleLine(QStringLiteral("Log file: ") + _file.fileName());

    // Only our own day files are pruned; a folder or a foreign file in the logs folder is never touched,
    // and a deletion that fails is logged without turning file logging off.
    const QStringList files = getLogFilesList();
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
    if (day != _dateLoggin.date() && !openLogFileAndDeleteOlderOne()) return;
    // Written and flushed line by line: a crash loses no line written before it.
    const QByteArray bytes = line.toUtf8() + '\n';
    if (_file.write(bytes) != bytes.size() || !_file.flush())
        consoleLine(QStringLiteral("Log write failed: ") + _file.errorString());
}

void LoggerManager::resetForTests() {
    if (_file.isOpen()) _file.close();
    _enabled = false;
    _logDirectory.clear();
}

}  // namespace velmora

namespace velmora {
int installRootLogListener() {
    return Logger::addRecordListener([](const LogRecord& record) {
        const QString line = formatLogLine(record);
        consoleLine(line);
        LoggerManager::instance().log(line, record.time.date());
    });
}
}  // namespace velmora
