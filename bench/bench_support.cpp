// The shared part of the benchmarks.
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/logging/logger.h"
#include "core/logging/logger_manager.h"

namespace velmora::bench {

namespace {

FILE* g_table = nullptr;

FILE* table() {
    return g_table ? g_table : stdout;
}

QString number(double value) {
    if (value >= 100) return QString::number(value, 'f', 0);
    if (value >= 10) return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 2);
}

QString triple(const Stats& s) {
    return number(s.min) + QStringLiteral(" / ") + number(s.median) + QStringLiteral(" / ") + number(s.max);
}

}  // namespace

namespace {

Options g_options;

// 1 on an idle machine; 1 + the load average per core, so that waits made for an idle machine still
// suffice on a loaded one (with one runnable process per core, ours gets about half a core).
double machineTimeScale() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return 1 + load / double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options options;
    options.timeScale = machineTimeScale();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--warmups") == 0 && hasValue) {
            options.warmups = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--time-scale") == 0 && hasValue) {
            options.timeScale = std::max(0.1, std::atof(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--warmups N] [--time-scale F]\n", argv[0]);
            std::exit(2);
        }
    }
    g_options = options;
    return options;
}

const Options& options() {
    return g_options;
}

Stats statsOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

PairTimes timePair(const Options& options, const std::function<void()>& ours,
                   const std::function<void()>& reference) {
    for (int i = 0; i < options.warmups; ++i) {
        ours();
        reference();
    }
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    const auto timed = [](const std::function<void()>& run, std::vector<double>& into) {
        QElapsedTimer timer;
        timer.start();
        run();
        into.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; i < options.runs; ++i) {
        if (i % 2 == 0) {
            timed(ours, oursMs);
            timed(reference, referenceMs);
        } else {
            timed(reference, referenceMs);
            timed(ours, oursMs);
        }
    }
    return {statsOf(oursMs), statsOf(referenceMs)};
}

void printRow(const Row& row) {
    const double ratio = row.ratio >= 0                   ? row.ratio
                         : row.times.reference.median > 0 ? row.times.ours.median / row.times.reference.median
                                                          : 0;
    QString goal = QStringLiteral("-");
    if (row.goal >= 0 && !row.noRatio)
        goal = QStringLiteral("<= %1 %2").arg(row.goal, 0, 'f', 2).arg(ratio <= row.goal ? "met" : "NOT met");
    const QString line = QStringList{row.internal ? QStringLiteral("internal") : QStringLiteral("outside"),
                                     row.benchmark,
                                     row.caseName,
                                     QString::number(row.runs),
                                     row.ourSide,
                                     triple(row.times.ours) + QLatin1Char(' ') + row.unit,
                                     row.reference,
                                     triple(row.times.reference) + QLatin1Char(' ') + row.unit,
                                     row.noRatio ? QStringLiteral("-") : QString::number(ratio, 'f', 2),
                                     goal,
                                     row.oursBytes.isEmpty() ? QStringLiteral("-") : row.oursBytes,
                                     row.referenceBytes.isEmpty() ? QStringLiteral("-") : row.referenceBytes}
                             .join(QLatin1Char('\t'));
    std::fprintf(table(), "%s\n", line.toUtf8().constData());
    std::fflush(table());
}

void printInternalRow(Row row) {
    row.internal = true;
    printRow(row);
}

void sendConsoleAway() {
    if (g_table) return;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) fail(QStringLiteral("cannot keep the standard output"));
    g_table = fdopen(saved, "w");
    if (!std::freopen("/dev/null", "w", stdout)) fail(QStringLiteral("cannot open /dev/null"));
}

void startProgramLogging(const QString& logsFolder) {
    Logger::setRootLevel(Level::All);
    installRootLogListener();
    LoggerManager::instance().initialize(logsFolder);
    Logger::setRootLevel(Level::Fine);
}

qint64 memoryField(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

QByteArray randomBytes(qsizetype size, unsigned seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

void fail(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::exit(1);
}

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double childPeakMiB(const QStringList& arguments) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) fail(QStringLiteral("cannot start ") + arguments.first());
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed"));
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace velmora::bench
