// Writes every log line to the day's log file "<yyyy-MM-dd>-log.txt" in the logs folder and prunes old
// log files.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include "core/logging/logger.h"

namespace velmora {

class LoggerManager {
public:
    static LoggerManager& instance();

    // Opens file logging in `logsFolder` (created when missing, its parent is not). Never raises: a
    // failure is logged at SEVERE and file logging stays off.
    void initialize(const QString& logsFolder);
    // For a start that ends before the core's start-up (another copy runs): writes into the day's log
    // file when `logsFolder` is there, and makes, restricts or prunes nothing. Never raises.
    void join(const QString& logsFolder);
    // Appends one line (the day's file is reopened after midnight). Never raises.
    void log(const QString& line);
    // As log(line), for a line of a record of the local date `day` (the file of that day takes it).
    void log(const QString& line, const QDate& day);
    // As log(line, day), for a line already in UTF-8 with its line end.
    void writeLine(const QByteArray& bytes, const QDate& day);
    bool enabled() const { return _enabled; }
    QString currentFilePath() const { return _file.fileName(); }

    // Log files in the folder: regular files named "<yyyy-MM-dd>-log.txt", sorted by name.
    QStringList getLogFilesList() const;
    static QString dayPrefix(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
    static bool isLogFileName(const QString& name);

    // Test seam: closes the file and returns to the state before initialize().
    void resetForTests();

private:
    LoggerManager();
    bool openLogFileAndDeleteOlderOne();

    QString _logDirectory;
    QFile _file;
    bool _enabled = false;
    // Old log files are pruned (not by a start that only joined the log).
    bool _prunes = true;
    QDateTime _dateLoggin;
    Logger _logger;
};

}  // namespace velmora

namespace velmora {
// The root listener: each published record as one line to the console and to the day's log file.
// Returns the listener id.
int installRootLogListener();
}  // namespace velmora
