// The shared part of the benchmarks.
#include "bench_support.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "core/logging/logger.h"
#include "core/logging/logger_manager.h"

namespace velmora::bench {

namespace {

// Null until sendConsoleAway() stores a stream on a duplicate of the original standard output
// here; until then rows go to plain stdout.
FILE* g_table = nullptr;

FILE* table() {
    return g_table ? g_table : stdout;
}

// The number of decimals is chosen before rounding, so 99.96 prints as "100.0" and 123.4 as "123".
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
    // The first field of /proc/loadavg is the one-minute average. A missing or unreadable file
    // leaves the load at 0 and the scale at 1. A load of 4 on 8 cores gives 1.5; the max with 1
    // keeps the divisor positive when sysconf answers -1.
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
        // An option given last, without its value, falls through to the usage text and exit code
        // 2.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
            // atoi answers 0 for text that is no number, so the lower bound also covers that; with
            // at least one timed run the statistics are never taken of an empty list.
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
    // Helpers read this copy through options(); before this point they get the defaults, with a
    // time scale of 1.
    g_options = options;
    return options;
}

const Options& options() {
    return g_options;
}

// Takes a copy because it sorts. An even count averages the two middle values: 4, 1, 3, 2 gives a
// minimum of 1, a median of 2.5 and a maximum of 4. An empty list gives three zeros.
Stats statsOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// The clock belongs to the calling thread and stands still while it sleeps, so two readings may be
// subtracted only when both were taken on the same thread.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

PairTimes withPauses(Stats ours, Stats reference, const PauseWatch& pauses) {
    return {ours, reference, pauses.longestMs(), pauses.longestWallMs()};
}

PauseWatch::PauseWatch() {
    _tick.setTimerType(Qt::PreciseTimer);
    _tick.setInterval(2);
    // The connection needs no context object: it ends with _tick, a member, so the lambda cannot
    // run after this watch is gone.
    QObject::connect(&_tick, &QTimer::timeout, [this] { mark(); });
}

// Resets only the baselines of the gap, not the longest values or the CPU total, so several
// stretches add up in one watch and the time between stretches is not counted.
void PauseWatch::start() {
    _clock.start();
    _last = 0;
    _lastCpu = threadCpuNs();
    _tick.start();
}

void PauseWatch::stop() {
    // Closes the last gap. Work that never returned to the loop had no tick, so this mark is what
    // counts it, as one pause from start to end.
    mark();
    _tick.stop();
}

// The wall and CPU maxima are kept apart and may come from different gaps: gaps of 40 ms wall with
// 3 ms CPU and 12 ms wall with 10 ms CPU leave 40 and 10.
void PauseWatch::mark() {
    const qint64 now = _clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    _longest = std::max(_longest, now - _last);
    _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
    _totalCpu += cpu - _lastCpu;
    _last = now;
    _lastCpu = cpu;
}

PairTimes timePair(const Options& options, const std::function<void()>& ours,
                   const std::function<void()>& reference) {
    for (int i = 0; i < options.warmups; ++i) {
        ours();
        reference();
    }
    // Without an event loop in this thread there is no pause to measure.
    std::optional<PauseWatch> pauses;
    // The watch's QTimer works only with an event dispatcher in this thread; without one the
    // pauses are reported as -1, which printRow shows as "-".
    if (QAbstractEventDispatcher::instance()) pauses.emplace();
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    // The watch starts before the timer and stops after the time is taken, so its own bookkeeping
    // stays out of the measured milliseconds.
    const auto timed = [](const std::function<void()>& run, std::vector<double>& into, PauseWatch* watch) {
        if (watch) watch->start();
        QElapsedTimer timer;
        timer.start();
        run();
        into.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (watch) watch->stop();
    };
    PauseWatch* watch = pauses ? &*pauses : nullptr;
    for (int i = 0; i < options.runs; ++i) {
        if (i % 2 == 0) {
            timed(ours, oursMs, watch);
            timed(reference, referenceMs, nullptr);
        } else {
            timed(reference, referenceMs, nullptr);
            timed(ours, oursMs, watch);
        }
    }
    return {statsOf(oursMs), statsOf(referenceMs), watch ? watch->longestMs() : -1,
            watch ? watch->longestWallMs() : -1};
}

PairTimes timeSelfTimedPair(const Options& options, const std::function<double(PauseWatch*)>& ours,
                            const std::function<double()>& reference) {
    for (int i = 0; i < options.warmups; ++i) {
        ours(nullptr);
        reference();
    }
    // Made unconditionally, so unlike timePair this needs an event dispatcher in the thread. Our
    // side must call start() and stop() itself and must accept the null pointer it gets in the
    // warm-up.
    PauseWatch pauses;
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    for (int i = 0; i < options.runs; ++i) {
        // The side that goes first alternates.
        if (i % 2 == 0) {
            oursMs.push_back(ours(&pauses));
            referenceMs.push_back(reference());
        } else {
            referenceMs.push_back(reference());
            oursMs.push_back(ours(&pauses));
        }
    }
    return withPauses(statsOf(oursMs), statsOf(referenceMs), pauses);
}

void printRow(const Row& row) {
    // A ratio set by the caller wins over the quotient of the medians; a reference median of 0
    // gives 0 instead of a division by zero. Medians of 12 and 10 give 1.20.
    const double ratio = row.ratio >= 0                   ? row.ratio
                         : row.times.reference.median > 0 ? row.times.ours.median / row.times.reference.median
                                                          : 0;
    QString goal = row.goalNote.isEmpty() ? QStringLiteral("-") : row.goalNote;
    // A numeric goal replaces the note. The unrounded ratio is compared, so 1.254 against a goal
    // of 1.25 prints as 1.25 and still reads "NOT met".
    if (row.goal >= 0 && !row.noRatio)
        goal = QStringLiteral("<= %1 %2").arg(row.goal, 0, 'f', 2).arg(ratio <= row.goal ? "met" : "NOT met");
    // Only the CPU figure is held against the goal; the wall figure is shown for reading, since
    // other processes can lengthen it.
    const double pause = row.times.oursLongestPauseMs;
    const double wall = row.times.oursLongestPauseWallMs;
    const QString longestPause =
        pause < 0
            ? QStringLiteral("-")
            : QStringLiteral("CPU ") + number(pause) + QStringLiteral(" ms ") +
                  (pause <= kLongestPauseGoalMs ? "met" : "NOT met") +
                  (wall < 0 ? QString() : QStringLiteral(" (wall ") + number(wall) + QStringLiteral(" ms)"));
    // The columns are told apart by position alone, so an empty value becomes "-" and the order
    // here must match whatever reads the table.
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
                                     longestPause,
                                     row.oursBytes.isEmpty() ? QStringLiteral("-") : row.oursBytes,
                                     row.referenceBytes.isEmpty() ? QStringLiteral("-") : row.referenceBytes}
                             .join(QLatin1Char('\t'));
    std::fprintf(table(), "%s\n", line.toUtf8().constData());
    // Flushed per row, so a finished row is not lost in the buffer if a later case crashes.
    std::fflush(table());
}

void printInternalRow(Row row) {
    row.internal = true;
    printRow(row);
}

void sendConsoleAway() {
    // A second call would duplicate the descriptor that already leads to /dev/null, and the rows
    // would vanish there.
    if (g_table) return;
    std::fflush(stdout);
    // The duplicate must exist before freopen, which closes the original descriptor.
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
    // The field is matched as a prefix, so it should include its colon. The kernel gives these
    // sizes in kB: "VmRSS: 2048 kB" is cut to "2048" and becomes 2097152 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

QByteArray randomBytes(qsizetype size, unsigned seed) {
    // May start uninitialized because the loop below writes each byte, keeping the low 8 bits of
    // one generator output.
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

QByteArray scanPdf(int megabytes, int width, unsigned seed) {
    // Three bytes per pixel, rounded down to whole rows: 1 MB at a width of 2000 gives 166 rows,
    // or 996000 bytes. The product is an int, so `megabytes` must not exceed 2147.
    const int height = megabytes * 1000 * 1000 / (width * 3);
    const QByteArray pixels = randomBytes(qsizetype(width) * height * 3, seed);
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    // The extra 4096 bytes hold all that is not pixels, so appending the image does not reallocate
    // the large buffer.
    pdf.reserve(pixels.size() + 4096);
    std::vector<qsizetype> offsets(6, 0);
    const auto object = [&](int number, const QByteArray& body) {
        // The offset is taken before the object is appended, since the cross-reference table needs
        // its first byte; object 1 lies at 15, right after the two header lines.
        offsets[number] = pdf.size();
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R >> >> "
           "/Contents 4 0 R >>");
    // An image is drawn into the unit square, so the matrix stretches it to the 595 x 842 page of
    // the MediaBox.
    const QByteArray draw = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    object(4, "<< /Length " + QByteArray::number(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    object(5, "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                  QByteArray::number(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                  QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    const qsizetype table = pdf.size();
    // Each entry must be exactly 20 bytes, which the space before the newline completes; object 1
    // gets "0000000015 00000 n ". Entry 0 is the head of the free list, so offsets[0] is not used.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (int number = 1; number <= 5; ++number)
        pdf += QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

void fail(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::exit(1);
}

// Answers 0 when the value cannot be read, where memoryField() answers -1.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

ChildRun runChild(const QStringList& arguments) {
    // The child is started by the meter (child_meter.cpp), which times it and reads its peak.
    std::vector<QByteArray> bytes{QByteArrayLiteral(VELMORA_CHILD_METER)};
    for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // These pointers lead into the buffers of `bytes`, which must stay alive and unchanged until
    // execv has run.
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) fail(QStringLiteral("cannot make a pipe"));
    const pid_t pid = fork();
    if (pid < 0) fail(QStringLiteral("cannot start ") + arguments.first());
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the benchmark; the parent sees 127 and stops.
        _exit(127);
    }
    // While the parent holds a write end, the read loop below would never see the end of the pipe.
    close(pipeEnds[1]);
    QByteArray report;
    char buffer[256];
    // The pipe is drained before waitpid, so a child cannot block on a full pipe while the parent
    // waits for it to end.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed"));
    const QList<QByteArray> fields = report.trimmed().split(' ');
    if (fields.size() != 2) fail(QStringLiteral("the child meter gave no report for ") + arguments.first());
    // The meter reports nanoseconds and KiB: "12500000 20480" becomes 12.5 ms and 20 MiB.
    return {fields[0].toDouble() / 1e6, fields[1].toDouble() / 1024.0};
}

ChildPairs timeChildPair(int warmups, int runs, const QStringList& ours, const QStringList& reference) {
    std::vector<double> oursMs, referenceMs, oursMiB, referenceMiB;
    // Warm-ups share the round counter, so after 3 of them the first timed round is round 3 and
    // starts with the reference.
    for (int i = 0; i < warmups + runs; ++i) {
        // Which side goes first alternates, as in timePair.
        ChildRun our;
        ChildRun their;
        if (i % 2 == 0) {
            our = runChild(ours);
            their = runChild(reference);
        } else {
            their = runChild(reference);
            our = runChild(ours);
        }
        if (i < warmups) continue;
        oursMs.push_back(our.ms);
        referenceMs.push_back(their.ms);
        oursMiB.push_back(our.peakMiB);
        referenceMiB.push_back(their.peakMiB);
    }
    // The pause fields keep their default of -1, as the work ran in other processes.
    return {{statsOf(oursMs), statsOf(referenceMs)}, {statsOf(oursMiB), statsOf(referenceMiB)}};
}

void printWholeProcessRows(const QString& benchmark, const QString& caseName, const QString& ourSide,
                           const QString& reference, int runs, const ChildPairs& measured,
                           double memoryGoal) {
    Row time(benchmark, caseName + QStringLiteral(": time, start to end"), ourSide, reference, runs,
             measured.times);
    time.goalNote = QStringLiteral("information");
    printRow(time);
    Row memory(benchmark, caseName + QStringLiteral(": peak resident memory"), ourSide, reference, runs,
               measured.peaks);
    memory.unit = QStringLiteral("MiB");
    memory.goal = memoryGoal;
    // A goal of 0 or more is printed with its verdict instead of a note.
    if (memoryGoal < 0) memory.goalNote = QStringLiteral("information");
    printRow(memory);
}

}  // namespace velmora::bench
