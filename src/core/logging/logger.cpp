// Named loggers, the root level and the listeners that receive every published record.
#include "core/logging/logger.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "core/utils/clock.h"

namespace velmora {
namespace {

using RecordListeners = std::map<int, Logger::RecordListener>;

// Any thread may log (the PDF worker does) while the window's thread changes the level or the listeners.
// The root level is atomic, so the check before building a message stays one load; the listeners are
// taken and replaced under `lock`, and records are handed to them one at a time under `delivery`, so a
// listener (the log file, a test's list of lines) never runs on two threads at once. `delivery` is
// recursive: a listener may log.
struct LoggingState {
    std::atomic<Level> root = Level::All;
    std::mutex lock;
    std::recursive_mutex delivery;
    int nextId = 1;
    // Replaced, never changed in place: a record goes to the listeners of the moment it was published,
    // even when a listener adds or removes one while it runs, without copying the map for every record.
    std::shared_ptr<const RecordListeners> recordListeners = std::make_shared<const RecordListeners>();
    std::map<int, Logger::LevelListener> levelListeners;
};

LoggingState& state() {
    static LoggingState s;
    return s;
}

}  // namespace

QString levelName(Level level) {
    switch (level) {
        case Level::All:
            return QStringLiteral("ALL");
        case Level::Finest:
            return QStringLiteral("FINEST");
        case Level::Fine:
            return QStringLiteral("FINE");
        case Level::Config:
            return QStringLiteral("CONFIG");
        case Level::Info:
            return QStringLiteral("INFO");
        case Level::Severe:
            return QStringLiteral("SEVERE");
    }
    return QStringLiteral("ALL");
}

QString formatLogLine(const LogRecord& record) {
    // The time written digit by digit: a format pattern would be parsed again for every line.
    const QDate date = record.time.date();
    const QTime time = record.time.time();
    char16_t stamp[23];
    const auto put = [&stamp](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) stamp[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, std::clamp(date.year(), 0, 9999), 4);
    stamp[4] = u'-';
    put(5, date.month(), 2);
    stamp[7] = u'-';
    put(8, date.day(), 2);
    stamp[10] = u'T';
    put(11, time.hour(), 2);
    stamp[13] = u':';
    put(14, time.minute(), 2);
    stamp[16] = u':';
    put(17, time.second(), 2);
    stamp[19] = u'.';
    put(20, time.msec(), 3);
    const QString level = levelName(record.level);
    QString line;
    line.reserve(level.size() + 25 + record.loggerName.size() + 2 + record.message.size());
    line += level;
    line += QLatin1Char(' ');
    line += QStringView(stamp, 23);
    line += QLatin1Char(' ');
    line += record.loggerName;
    line += QLatin1String(": ");
    line += record.message;
    return line;
}

QDateTime logLocalTime(qint64 msecsSinceEpoch) {
    constexpr qint64 kMinute = 60 * 1000;
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local int offsetSeconds = 0;
    // Floor division: instants before the epoch belong to the minute that starts before them.
    const qint64 minute = msecsSinceEpoch / kMinute - (msecsSinceEpoch % kMinute < 0 ? 1 : 0);
    if (minute != cachedMinute) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(minute * kMinute, Qt::LocalTime).offsetFromUtc();
        cachedMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offsetSeconds);
}

QString loggerName15(const QString& name) {
    return name.left(15).leftJustified(15, QLatin1Char(' '));
}

Level Logger::rootLevel() {
    return state().root.load(std::memory_order_relaxed);
}

void Logger::setRootLevel(Level level) {
    auto& s = state();
    if (s.root.exchange(level) == level) return;
    // Copied: a listener may log or add a listener, which must not invalidate the iteration.
    std::map<int, LevelListener> listeners;
    {
        const std::lock_guard locked(s.lock);
        listeners = s.levelListeners;
    }
    for (const auto& [id, listener] : listeners) listener(level);
}

int Logger::addRecordListener(RecordListener listener) {
    auto& s = state();
    const std::lock_guard locked(s.lock);
    auto listeners = std::make_shared<RecordListeners>(*s.recordListeners);
    listeners->emplace(s.nextId, std::move(listener));
    s.recordListeners = std::move(listeners);
    return s.nextId++;
}

int Logger::addLevelListener(LevelListener listener) {
    auto& s = state();
    const std::lock_guard locked(s.lock);
    s.levelListeners.emplace(s.nextId, std::move(listener));
    return s.nextId++;
}

void Logger::removeListener(int id) {
    auto& s = state();
    const std::lock_guard locked(s.lock);
    if (s.recordListeners->count(id)) {
        auto listeners = std::make_shared<RecordListeners>(*s.recordListeners);
        listeners->erase(id);
        s.recordListeners = std::move(listeners);
    }
    s.levelListeners.erase(id);
}

void Logger::log(Level level, const QString& message) const {
    if (!isLoggable(level)) return;
    // The clock is read once per line; its local time comes from the offset kept for the minute.
    const LogRecord record{level, logLocalTime(Clock::instance().nowMs()), _name, message};
    auto& s = state();
    std::shared_ptr<const RecordListeners> listeners;
    {
        const std::lock_guard locked(s.lock);
        listeners = s.recordListeners;
    }
    const std::lock_guard delivering(s.delivery);
    for (const auto& [id, listener] : *listeners) listener(record);
}

void Logger::resetForTests() {
    auto& s = state();
    s.root = Level::All;
    const std::lock_guard locked(s.lock);
    s.recordListeners = std::make_shared<const RecordListeners>();
    s.levelListeners.clear();
}

void consoleLine(const QString& text) {
    const QByteArray line = text.toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace velmora
