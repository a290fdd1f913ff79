// Named loggers, the root level and the listeners that receive every published record.
#include "helpers/utils/logger.h"

#include <cstdio>
#include <limits>
#include <map>

#include "helpers/utils/clock.h"

namespace velmora {
namespace {

// Holds the logging state of the whole program and passes records on. Logger::log drops a line
// below the level, stamps it with local time and calls the record listeners directly, one after
// another; a change of the root level goes to the level listeners in the same way. formatLogLine
// and consoleLine turn a record into text and print it, but log itself calls neither.
struct LoggingState {
    Level root = Level::All;
    int nextId = 1;
    std::map<int, Logger::RecordListener> recordListeners;
    std::map<int, Logger::LevelListener> levelListeners;
};

// Built on first use, so loggers also work while other static objects are still being constructed.
LoggingState& state() {
    static LoggingState s;
    return s;
}

}  // namespace

QString levelName(Level level) {
    switch (level) {
        case Level::All: return QStringLiteral("ALL");
        case Level::Finest: return QStringLiteral("FINEST");
        case Level::Fine: return QStringLiteral("FINE");
        case Level::Config: return QStringLiteral("CONFIG");
        case Level::Info: return QStringLiteral("INFO");
        case Level::Severe: return QStringLiteral("SEVERE");
    }
    return QStringLiteral("ALL");
}

QString formatLogLine(const LogRecord& record) {
    const QString time = record.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).left(23);
    return levelName(record.level) + QLatin1Char(' ') + time + QLatin1Char(' ') + record.loggerName +
           QStringLiteral(": ") + record.message;
}

// Looking up the local offset is the costly part, so each thread keeps it for the current minute.
// At -1 ms the division gives 0 and the remainder is negative, so the minute is -1, which starts
// at -60000 ms.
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

QString loggerName15(const QString& name) { return name.left(15).leftJustified(15, QLatin1Char(' ')); }

Level Logger::rootLevel() { return state().root; }

void Logger::setRootLevel(Level level) {
    auto& s = state();
    // Setting the same level again notifies nobody.
    if (s.root == level) return;
    s.root = level;
    // Copy: a listener may log, and logging must not invalidate the iteration.
    const auto listeners = s.levelListeners;
    for (const auto& [id, listener] : listeners) listener(level);
}

int Logger::addRecordListener(RecordListener listener) {
    auto& s = state();
    // Both kinds of listener draw from one counter, so an id is unique across the two maps and
    // removeListener can erase it from both.
    s.recordListeners.emplace(s.nextId, std::move(listener));
    return s.nextId++;
}

int Logger::addLevelListener(LevelListener listener) {
    auto& s = state();
    s.levelListeners.emplace(s.nextId, std::move(listener));
    return s.nextId++;
}

void Logger::removeListener(int id) {
    state().recordListeners.erase(id);
    state().levelListeners.erase(id);
}

void Logger::log(Level level, const QString& message) const {
    if (!isLoggable(level)) return;
    // The clock is read once per line; its local time comes from the offset kept for the minute.
    const LogRecord record{level, logLocalTime(Clock::instance().nowMs()), _name, message};
    // Iterates over a copy, so a listener may add or remove listeners; one removed during the
    // round still gets this record.
    const auto listeners = state().recordListeners;
    for (const auto& [id, listener] : listeners) listener(record);
}

void Logger::resetForTests() {
    auto& s = state();
    // nextId keeps counting, so an id from before the reset cannot remove a listener added later.
    s.root = Level::All;
    s.recordListeners.clear();
    s.levelListeners.clear();
}

void consoleLine(const QString& text) {
    const QByteArray line = text.toUtf8();
    // Written by length, so percent signs and null characters pass unchanged.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, since stdout to a pipe or file is otherwise buffered in blocks.
    std::fflush(stdout);
}

}  // namespace velmora
