// Named loggers over one root level and one root listener. A record below the root level costs one
// comparison: the message is built only when the level admits it (use the VLOG_* macros or check
// isLoggable() first). Any thread may log; records reach the listeners one at a time.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace velmora {

enum class Level : int { All = 0, Finest = 300, Fine = 500, Config = 700, Info = 800, Severe = 1000 };

QString levelName(Level level);

struct LogRecord {
    Level level;
    QDateTime time;
    QString loggerName;
    QString message;
};

// The one log line of a record: "<LEVEL> <yyyy-MM-ddTHH:mm:ss.zzz> <logger>: <message>".
QString formatLogLine(const LogRecord& record);

// The local date and time of an instant (milliseconds since the epoch), as log records carry it. A full
// local-time lookup re-reads the system's time-zone information, once or twice per call; here the offset
// from UTC is looked up once per minute of UTC and reused within that minute (offsets change only on whole
// minutes: daylight-saving changes, a new system zone). Each thread keeps its own minute.
QDateTime logLocalTime(qint64 msecsSinceEpoch);

// A name padded with blanks or cut to 15 characters, the house rule for logger names.
QString loggerName15(const QString& name);

class Logger {
public:
    explicit Logger(QString name) : _name(std::move(name)) {}

    const QString& name() const { return _name; }

    static Level rootLevel();
    static void setRootLevel(Level level);
    static bool isLoggable(Level level) { return static_cast<int>(level) >= static_cast<int>(rootLevel()); }

    // Listeners of published records (the root listener) and of root level changes.
    using RecordListener = std::function<void(const LogRecord&)>;
    using LevelListener = std::function<void(Level)>;
    static int addRecordListener(RecordListener listener);
    static int addLevelListener(LevelListener listener);
    static void removeListener(int id);

    void log(Level level, const QString& message) const;
    void finest(const QString& m) const { log(Level::Finest, m); }
    void fine(const QString& m) const { log(Level::Fine, m); }
    void config(const QString& m) const { log(Level::Config, m); }
    void info(const QString& m) const { log(Level::Info, m); }
    void severe(const QString& m) const { log(Level::Severe, m); }

    // Test seam: root level back to ALL and no listeners.
    static void resetForTests();

private:
    QString _name;
};

// Writes a line to the console (standard output), never to the log file.
void consoleLine(const QString& text);

}  // namespace velmora

// The message expression is evaluated only when the level is admitted.
#define VLOG(logger, level, message)                                            \
    do {                                                                        \
        if (::velmora::Logger::isLoggable(level)) (logger).log(level, message); \
    } while (0)
#define VLOG_FINEST(logger, message) VLOG(logger, ::velmora::Level::Finest, message)
#define VLOG_FINE(logger, message) VLOG(logger, ::velmora::Level::Fine, message)
#define VLOG_INFO(logger, message) VLOG(logger, ::velmora::Level::Info, message)
#define VLOG_SEVERE(logger, message) VLOG(logger, ::velmora::Level::Severe, message)
