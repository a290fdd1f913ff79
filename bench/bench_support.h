// What the benchmarks of bench/ share: the run count, the warm-up, timing the two sides of a case in
// alternation, min / median / max, the program's logging as the program sets it up, and the rows of the
// one table that scripts/bench prints.
//
// A case compares like with like inside one run: our side runs the program's own path, the other side an
// outside reference (a library or tool not ours) doing the same work on the same input. Both are warmed up,
// then timed in alternation (so a burst of load on the machine falls on both), and the ratio is taken of
// the medians. A row with no outside reference (our code against itself or against a bound) is marked
// internal and printed apart.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace velmora::process {
class VelmoraDocument;
}

namespace velmora::bench {

struct Options {
    int runs = 30;    // timed runs per side and case ("--runs N")
    int warmups = 3;  // untimed runs per side before
    // Factor of every time limit inside a benchmark ("--time-scale F"); by default 1 on an idle machine,
    // growing with the load average per core available to the process.
    double timeScale = 1;

    // `ms` milliseconds of a time limit, scaled.
    int limitMs(int ms) const { return int(ms * timeScale); }
};

// Reads "--runs N", "--warmups N" and "--time-scale F"; anything else is an error (exits with a usage
// text).
Options parseOptions(int argc, char** argv);

// The options read by parseOptions (for helpers that wait).
const Options& options();

struct Stats {
    double min = 0;
    double median = 0;
    double max = 0;
};

Stats statsOf(std::vector<double> values);

struct PairTimes {
    Stats ours;
    Stats reference;
    // The longest pause of this process's event loop while our side ran (timed runs only), in
    // milliseconds of the window's thread's CPU time (what our code spent; a busy machine does not
    // lengthen it), and in wall time beside it; negative when not measured (our side ran in another
    // process, or the row compares counts).
    double oursLongestPauseMs = -1;
    double oursLongestPauseWallMs = -1;
};

// The longest pause of this thread's event loop over the stretches between start() and stop() (any
// number of them): a precise 2 ms timer marks every turn of the loop in which timers are handled (a wait
// for events included), and the longest gap between two marks, each stretch's start and end included, is
// the longest time the loop could not answer. It is read twice: as the thread's CPU time spent in the gap
// (longestMs(): the work that held the loop, whatever else the machine ran meanwhile) and as wall time
// (longestWallMs(): what a person waited, longer on a busy machine). Needs the thread's event dispatcher
// (an application made).
class PauseWatch {
public:
    PauseWatch();
    void start();
    void stop();
    double longestMs() const { return double(_longestCpu) / 1e6; }
    double longestWallMs() const { return double(_longest) / 1e6; }
    // The thread's CPU time over every stretch, pauses or not.
    double totalCpuMs() const { return double(_totalCpu) / 1e6; }

private:
    void mark();

    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _longest = 0;
    qint64 _longestCpu = 0;
    qint64 _totalCpu = 0;
};

// This thread's CPU time, in nanoseconds.
qint64 threadCpuNs();

// Our side's and the reference's times with the longest pause `pauses` saw while our side ran.
PairTimes withPauses(Stats ours, Stats reference, const PauseWatch& pauses);

// Milliseconds of `ours` and `reference`: `warmups` untimed rounds, then `runs` rounds, each round running
// both sides once (which side goes first alternates). The event loop's longest pause is measured over our
// side's timed runs: the longest stretch in which the loop handled no timer, from the run's start to its
// end (work that never returns to the loop is one pause as long as itself).
PairTimes timePair(const Options& options, const std::function<void()>& ours,
                   const std::function<void()>& reference);

// As timePair, for sides that time themselves, each after a setup of its own that is not part of its time
// (a simulator started, a case loaded): each side answers the milliseconds it measured, and our side gets
// the pause watch in its timed runs (none in the warm-up) to watch only what it times.
PairTimes timeSelfTimedPair(const Options& options, const std::function<double(PauseWatch*)>& ours,
                            const std::function<double()>& reference);

// One row of the table. Times in milliseconds; `oursBytes` / `referenceBytes` are the output bytes added
// per signature (signing benchmarks only, otherwise empty).
struct Row {
    Row(QString benchmark, QString caseName, QString ourSide, QString reference, int runs, PairTimes times)
        : benchmark(std::move(benchmark)),
          caseName(std::move(caseName)),
          ourSide(std::move(ourSide)),
          reference(std::move(reference)),
          runs(runs),
          times(times) {}

    QString benchmark;
    QString caseName;
    QString ourSide;
    QString reference;
    int runs;
    PairTimes times;
    QString oursBytes;
    QString referenceBytes;
    // A ratio to print instead of the ratio of the medians (for rows that compare other quantities).
    double ratio = -1;
    // The row sets two counts side by side (things left running, widgets made) whose quotient says
    // nothing: the ratio column shows "-".
    bool noRatio = false;
    QString unit = QStringLiteral("ms");
    // No outside reference: the row compares our code with itself or with a bound.
    bool internal = false;
    // The highest ratio the row's goal allows (none when negative); printed with "met" or "not met".
    double goal = -1;
    // Printed in the goal column when the row has no ratio goal: "information" for a row that is there to
    // be read, or a goal of its own (a bound it states).
    QString goalNote;
};

// The longest pause the event loop may take in any row, in milliseconds.
constexpr double kLongestPauseGoalMs = 50;

// Prints the row, tab-separated, on the table stream (the standard output the process was started with).
void printRow(const Row& row);
// Prints the row marked internal (no outside reference).
void printInternalRow(Row row);

// From here on, what the program writes to its console goes to /dev/null; the table rows still reach the
// standard output the process was started with. The program's code under test writes every log line to
// its console; a benchmark must not mix those lines into the table.
void sendConsoleAway();

// The program's logging as start-up sets it: the root listener (console and the day's file), the day's
// file in `logsFolder`, and the default level (FINE).
void startProgramLogging(const QString& logsFolder);

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; -1 when it cannot be read.
qint64 memoryField(const QByteArray& field);

// A fixed-size random buffer (the same bytes for the same seed).
QByteArray randomBytes(qsizetype size, unsigned seed);

// A one-page "scan" of about `megabytes` MB (10^6 bytes): an uncompressed image of noise `width` pixels wide
// filling an A4 page, in a PDF of one classic cross-reference table (the same bytes for the same seed).
QByteArray scanPdf(int megabytes, int width = 2000, unsigned seed = 11);

// Stops the benchmark with a message on the standard error.
[[noreturn]] void fail(const QString& message);

// This process's resident memory now, in MiB.
double residentMiB();
// One run of a child process: its wall time from start to end, and its peak resident memory.
struct ChildRun {
    double ms = 0;
    double peakMiB = 0;
};
// Runs `arguments` (the program first, looked up on the PATH; its standard output to /dev/null); stops the
// benchmark when it fails. The child is forked from a small meter program (bench_child_meter), not from the
// benchmark, so its peak does not count the benchmark's memory (the kernel starts a child's count at the
// resident memory of the process that forked it).
ChildRun runChild(const QStringList& arguments);

// Whole processes: `ours` and `reference` started in alternation, `warmups` untimed rounds, then `runs`
// rounds; their wall times (`times`) and peak resident memory (`peaks`, in MiB).
struct ChildPairs {
    PairTimes times;
    PairTimes peaks;
};
ChildPairs timeChildPair(int warmups, int runs, const QStringList& ours, const QStringList& reference);

// Prints the two rows of whole processes measured by timeChildPair: "<caseName>: time, start to end"
// (information) and "<caseName>: peak resident memory", with `memoryGoal` as its goal (none when negative).
void printWholeProcessRows(const QString& benchmark, const QString& caseName, const QString& ourSide,
                           const QString& reference, int runs, const ChildPairs& measured, double memoryGoal);

// ----- Screens and process documents (bench_support_ui.cpp): a benchmark that calls these links the
// program's libraries of screens and process services.

// Turns the event loop until `done`, each turn waiting (asleep) for the next event; after a minute (times
// the time scale) the benchmark stops, naming `what`.
void turnUntil(const std::function<bool()>& done, const QString& what);

// Sends one left-button mouse event to `target` at the screen point `global`.
void sendMouse(QWidget* target, QEvent::Type type, QPointF global);

// The CPU (milliseconds) of this thread for one whole repaint of `window`: every widget of it painted (into
// a picture of the window's size), as an expose of the whole window paints them.
double repaintCpuMs(QWidget* window);

// Times a drag on `area` against repaints of `painted`. The button goes down on the area's centre and the
// pointer moves past the drag distance, so the drag has begun; then each run of our side sends
// `reportsPerRun` pointer reports (back and forth by a point, so the dragged thing stays where it is, each
// followed by an event-loop turn) and each run of the other side repaints `painted` as often. The button
// goes up at the end.
PairTimes timeDrag(const Options& options, QWidget* area, QWidget* painted, int reportsPerRun);

// Empties the process document stack and waits for its reset to end.
void resetProcessStack();

// Adds a case document with the PDF bytes `pdf` to the process stack; null when it does not open.
process::VelmoraDocument* addCaseDocument(const QString& name, const QString& documentId,
                                          const QByteArray& pdf);

// Starts preparing the process stack's documents; `*done` turns true when that has ended.
void prepareProcessDocuments(bool* done);

}  // namespace velmora::bench
