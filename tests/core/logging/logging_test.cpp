// Log line format, level filtering, trace lines, and the day's log file with its pruning.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/logging/logger_manager.h"
#include "core/logging/trace_event.h"
#include "core/logging/traced_call.h"
#include "core/utils/coded_exception.h"
#include "core/utils/pauses.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

class LoggingTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
    }
    test::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(23, 59, 58, 120))};
    QStringList lines;
};

TEST_F(LoggingTest, LineHasLevelIsoTimeNameAndMessage) {
    Logger("LoggerManager  ").info("hello");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "INFO 2026-03-05T23:59:58.120 LoggerManager  : hello");
    EXPECT_EQ(loggerName15("Utils"), "Utils          ");
    EXPECT_EQ(loggerName15("EngagedParametersLong"), "EngagedParamete");
}

TEST_F(LoggingTest, RootLevelFiltersWithoutBuildingTheMessage) {
    Logger::setRootLevel(Level::Severe);
    int built = 0;
    auto message = [&] {
        ++built;
        return QStringLiteral("costly");
    };
    Logger logger("T");
    VLOG_FINE(logger, message());
    VLOG_INFO(logger, message());
    VLOG_SEVERE(logger, message());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("SEVERE "));
}

// The local time of log lines comes from an offset kept per minute: across daylight-saving changes and a
// change of the system zone it must stay what a full local-time lookup gives.
TEST_F(LoggingTest, LineTimeFollowsOffsetChanges) {
    const QByteArray savedZone = qgetenv("TZ");
    const auto setZone = [](const QByteArray& zone) {
        qputenv("TZ", zone);
        tzset();
    };
    const auto utc = [](int month, int day, int hour, int minute, int second, int ms = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms), Qt::UTC)
            .toMSecsSinceEpoch();
    };
    // Central European rules: summer time from the last Sunday of March (01:00 UTC) to the last Sunday of
    // October (01:00 UTC).
    setZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const qint64 instants[] = {utc(3, 29, 0, 59, 0),    utc(3, 29, 0, 59, 59, 999),  utc(3, 29, 1, 0, 0),
                               utc(3, 29, 1, 0, 30),    utc(10, 25, 0, 59, 59, 999), utc(10, 25, 1, 0, 0),
                               utc(10, 25, 1, 0, 0, 1), utc(10, 24, 22, 59, 59),     utc(10, 24, 23, 0, 0)};
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    for (const qint64 instant : instants)
        EXPECT_EQ(logLocalTime(instant).toString(format),
                  QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime).toString(format))
            << instant;
    EXPECT_EQ(logLocalTime(utc(3, 29, 1, 0, 0)).toString(format), "2026-03-29T03:00:00.000");
    // A new system zone is taken at the next minute.
    setZone("UTC0");
    EXPECT_EQ(logLocalTime(utc(10, 24, 23, 1, 0)).toString(format), "2026-10-24T23:01:00.000");
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
}

TEST_F(LoggingTest, LevelChangesReachListeners) {
    QList<Level> seen;
    Logger::addLevelListener([&](Level l) { seen << l; });
    Logger::setRootLevel(Level::Fine);
    Logger::setRootLevel(Level::Fine);  // no change, no call
    Logger::setRootLevel(Level::Finest);
    EXPECT_EQ(seen, (QList<Level>{Level::Fine, Level::Finest}));
}

TEST_F(LoggingTest, TraceLineCarriesDetailsFailureAndElapsedTime) {
    struct ZqtException : CodedException {
        using CodedException::CodedException;
        QString traceKind() const override { return "ZQT"; }
    };
    struct Case {
        std::function<void(TraceEvent&)> failure;
        QString expected;
    };
    const std::vector<Case> cases = {
        {[](TraceEvent& t) { t.appendException(ZqtException("C001", "Timeout")); },
         "TAG: |A|EXC.ZQT: C001-Timeout|MILLS:250"},
        {[](TraceEvent& t) { t.appendException(AuthenticationException("019", "otp")); },
         "TAG: |A|EXC.AUE: 019-otp|MILLS:250"},
        {[](TraceEvent& t) { t.appendException(std::runtime_error("boom")); },
         "TAG: |A|EXC.EXC: boom|MILLS:250"},
        {[](TraceEvent& t) { t.appendException(ZqtException("A.CALL", "x"), "XQE"); },
         "TAG: |A|EXC.XQE: A.CALL-x|MILLS:250"},
        {[](TraceEvent& t) { t.appendTimeout(30); }, "TAG: |A|EXC.TIO:30|MILLS:250"},
    };
    for (const auto& c : cases) {
        TraceEvent trace("TAG: ");
        trace.append("|A");
        c.failure(trace);
        clock.advance(250);
        EXPECT_EQ(trace.debug(), c.expected);
    }
}

// The failure end of a traced call: its own family goes on as it is, any other std::exception as a
// coded failure, and anything else untouched and untraced.
TEST_F(LoggingTest, TracedCallFailureIsTracedAndThrownOn) {
    Logger::setRootLevel(Level::Fine);
    const Logger logger("T");
    struct Case {
        std::function<void()> failure;
        TracedFailure how;
        QString trace;       // the trace after the failure, "" when untouched
        QString thrown;      // what() of the coded failure thrown on, "" when none
        QStringList logged;  // the lines written
    };
    const TracedFailure generic{.code = "A.X", .message = "generic"};
    const std::vector<Case> cases = {
        {[] { throw AuthenticationException("019", "otp"); },
         generic,
         "TAG|EXC.AUE: 019-otp",
         "019-otp",
         {"FINE 2026-03-05T23:59:58.370 T: TAG|EXC.AUE: 019-otp|MILLS:250"}},
        {[] { throw std::runtime_error("boom"); },
         generic,
         "TAG|EXC.ERROR.2: boom",
         "A.X-generic",
         {"FINE 2026-03-05T23:59:58.370 T: TAG|EXC.ERROR.2: boom|MILLS:250"}},
        {[] { throw std::runtime_error("boom"); },
         {.code = "A.Y", .otherKind = "EXC", .level = Level::Info, .severeOther = true},
         "TAG|EXC.EXC: boom",
         "A.Y-",
         {"SEVERE 2026-03-05T23:59:58.370 T: TAG|EXC.EXC: boom",
          "INFO 2026-03-05T23:59:58.370 T: TAG|EXC.EXC: boom|MILLS:250"}},
        {[] { throw AuthenticationException("019", "otp"); },
         {.codedKind = "CLX", .level = std::nullopt},
         "TAG|EXC.CLX: 019-otp",
         "019-otp",
         {}},
        {[] { throw 7; }, generic, "TAG", "", {}},
    };
    const QDateTime start = clock.now();
    for (const auto& c : cases) {
        clock.setNow(start);
        lines.clear();
        TraceEvent trace("TAG");
        clock.advance(250);
        QString thrown;
        try {
            try {
                c.failure();
            } catch (...) {
                passOnCancellation();
                rethrowTraced<AuthenticationException>(trace, logger, c.how);
            }
        } catch (const AuthenticationException& e) {
            thrown = QString::fromUtf8(e.what());
        } catch (int) {
        }
        EXPECT_EQ(trace.toString(), c.trace);
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(lines, c.logged);
    }
}

TEST_F(LoggingTest, DayFileIsWrittenAndFlushedPerLine) {
    QTemporaryDir dir;
    const QString logs = dir.path() + "/logs";
    installRootLogListener();
    LoggerManager::instance().initialize(logs);
    ASSERT_TRUE(LoggerManager::instance().enabled());
    Logger("A").fine("first");
    // Flushed: readable at once, before any close.
    const QString today = logs + "/2026-03-05-log.txt";
    EXPECT_TRUE(test::readFile(today).contains("A: first\n"));
    // After midnight the next line opens the new day's file; the old one stays complete.
    clock.advance(5000);
    Logger("A").fine("second");
    EXPECT_FALSE(test::readFile(today).contains("second"));
    EXPECT_TRUE(test::readFile(logs + "/2026-03-06-log.txt").contains("A: second\n"));
}

// Workers log while the window's thread changes the level and the listeners: every line reaches the day
// file whole, and a listener that is not thread-safe itself sees every record (run under the thread
// sanitizer, a listener called on two threads at once or an unguarded read is reported).
TEST_F(LoggingTest, RecordsFromManyThreadsReachTheListenersWhole) {
    QTemporaryDir dir;
    installRootLogListener();
    LoggerManager::instance().initialize(dir.path());
    int counted = 0;
    Logger::addRecordListener([&counted](const LogRecord&) { ++counted; });
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            const Logger logger(QStringLiteral("W%1").arg(t));
            for (int i = 0; i < kLines; ++i) logger.info(QStringLiteral("line %1").arg(i));
        });
    for (int i = 0; i < 200; ++i) {
        const int extra = Logger::addRecordListener([](const LogRecord&) {});
        Logger::setRootLevel(i % 2 ? Level::All : Level::Fine);
        Logger::removeListener(extra);
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(counted, kThreads * kLines);
    const QStringList written =
        QString::fromUtf8(test::readFile(dir.path() + "/2026-03-05-log.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), kThreads * kLines);
    static const QRegularExpression whole(
        QStringLiteral("^INFO 2026-03-05T23:59:58\\.120 W[0-3]: line \\d+$"));
    for (const QString& line : written) ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

TEST_F(LoggingTest, PruningDeletesOnlyTheEarliestOwnLogFile) {
    struct Case {
        QStringList present;
        QStringList remaining;
    };
    const std::vector<Case> cases = {
        {{}, {"2026-03-05-log.txt"}},
        {{"2026-03-01-log.txt", "2026-03-02-log.txt", "2026-03-03-log.txt"},
         {"2026-03-02-log.txt", "2026-03-03-log.txt", "2026-03-05-log.txt"}},
        {{"2026-02-01-log.txt", "2026-03-01-log.txt", "2026-03-02-log.txt", "2026-03-03-log.txt"},
         {"2026-03-01-log.txt", "2026-03-02-log.txt", "2026-03-03-log.txt", "2026-03-05-log.txt"}},
        // A foreign file and a folder sort first but are never touched.
        {{"0-notes.txt", "2026-03-01-log.txt", "2026-03-02-log.txt", "2026-03-03-log.txt"},
         {"0-notes.txt", "2026-03-02-log.txt", "2026-03-03-log.txt", "2026-03-05-log.txt"}},
    };
    for (const auto& c : cases) {
        LoggerManager::instance().resetForTests();
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("00-folder");
        for (const auto& name : c.present) test::writeFile(dir.path() + "/" + name, "old\n");
        LoggerManager::instance().initialize(dir.path());
        QStringList remaining = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_TRUE(QDir(dir.path() + "/00-folder").exists());
        EXPECT_TRUE(LoggerManager::instance().enabled());
    }
}

TEST_F(LoggingTest, UnwritableLogsFolderLeavesConsoleLoggingOn) {
    QTemporaryDir dir;
    test::writeFile(dir.path() + "/file", "x");
    LoggerManager::instance().initialize(dir.path() + "/file/logs");
    EXPECT_FALSE(LoggerManager::instance().enabled());
    EXPECT_TRUE(lines.last().startsWith("SEVERE "));
    LoggerManager::instance().log("ignored");  // no crash, no file
}

}  // namespace
