// Start-up of the program under an X server (scripts/bench runs it under Xvfb): the time from launch to the
// first painted window and the resident memory at the login page (3 s after launch), against a bare Qt
// Widgets window launched the same way (bare_window.cpp). Internal rows: the program with the organisation
// sign-in enabled, and with the platform's GL integration off (no GL driver can load: what the program
// gains without one), against the installation's default (sign-in not enabled); and the memory at the
// login page beside the budget of 45 MiB, as information. Each launch runs a copy of the program with a
// probe linked in (startup_probe.cpp) in its own home folder; its environment values are the brand's with
// "oauth2.enable" set for the case. The cases are launched in turn, starting with a different one each
// round.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>

#include "bench_support.h"

using namespace velmora;

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Launch {
    double paintedMs = -1;
    double residentMb = -1;
    bool glDriver = false;
};

class Launcher {
public:
    // `glIntegration` false: the platform's GL integration off (QT_XCB_GL_INTEGRATION=none), so nothing can
    // load a GL driver; what the program gains without one.
    Launcher(const QString& program, const QString& root, bool signInEnabled, bool glIntegration = true)
        : _program(program), _root(root), _glIntegration(glIntegration) {
        QDir().mkpath(root + QStringLiteral("/home"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        QDir().mkpath(root + QStringLiteral("/assets/data"));
        QFile brand(QStringLiteral(VELMORA_SOURCE_DIR "/brand/assets/data/environment.properties"));
        if (!brand.open(QIODevice::ReadOnly))
            bench::fail(QStringLiteral("cannot read the environment values"));
        QByteArray properties = brand.readAll();
        properties.replace("oauth2.enable=false",
                           signInEnabled ? "oauth2.enable=true" : "oauth2.enable=false");
        QFile out(root + QStringLiteral("/assets/data/environment.properties"));
        if (!out.open(QIODevice::WriteOnly) || out.write(properties) != properties.size())
            bench::fail(QStringLiteral("cannot write the environment values"));
    }

    Launch run() const {
        const QString result = _root + QStringLiteral("/probe.txt");
        QFile::remove(result);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), _root + QStringLiteral("/home"));
        // The single-instance socket lives in the temporary folder: each case has its own.
        environment.insert(QStringLiteral("TMPDIR"), _root + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("VELMORA_ASSETS_DIR"), _root + QStringLiteral("/assets"));
        environment.insert(QStringLiteral("VELMORA_BENCH_PROBE_OUT"), result);
        environment.insert(QStringLiteral("VELMORA_BENCH_PROBE_LIMIT_MS"),
                           QString::number(bench::options().limitMs(10000)));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        if (!_glIntegration)
            environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setProgram(_program);
        environment.insert(QStringLiteral("VELMORA_BENCH_LAUNCH_NS"), QString::number(monotonicNs()));
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(bench::options().limitMs(20000))) {
            process.kill();
            process.waitForFinished();
            bench::fail(QStringLiteral("the program did not end after its probe"));
        }
        QFile file(result);
        if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("the probe wrote nothing"));
        const QList<QByteArray> values = file.readAll().trimmed().split(' ');
        if (values.size() != 3) bench::fail(QStringLiteral("the probe's report cannot be read"));
        return {values[0].toDouble(), values[1].toDouble() / 1024.0, values[2] == "1"};
    }

private:
    QString _program;
    QString _root;
    bool _glIntegration;
};

// The launches of one case; a launch whose window was not painted within the limit counts apart.
struct Series {
    std::vector<double> painted;
    std::vector<double> resident;
    int glDriver = 0;
    int notPainted = 0;
    void add(const Launch& launch) {
        if (launch.paintedMs < 0) {
            ++notPainted;
            return;
        }
        painted.push_back(launch.paintedMs);
        resident.push_back(launch.residentMb);
        glDriver += launch.glDriver;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        bench::fail(QStringLiteral("bench_startup needs an X server (run it under xvfb-run)"));
    QTemporaryDir work;
    const QString probe = QStringLiteral(VELMORA_PROBE);
    const Launcher off(probe, work.filePath(QStringLiteral("off")), false);
    const Launcher bare(QStringLiteral(VELMORA_BARE_WINDOW), work.filePath(QStringLiteral("bare")), false);
    const Launcher on(probe, work.filePath(QStringLiteral("on")), true);
    const Launcher noGl(probe, work.filePath(QStringLiteral("no-gl")), false, false);
    const Launcher* launchers[] = {&off, &bare, &on, &noGl};
    constexpr int kCases = 4;

    for (int i = 0; i < options.warmups; ++i)
        for (const Launcher* launcher : launchers) launcher->run();
    Series series[kCases];
    for (int i = 0; i < options.runs; ++i)
        for (int k = 0; k < kCases; ++k) {
            const int which = (i + k) % kCases;
            series[which].add(launchers[which]->run());
        }

    const auto side = [&](const QString& name, const Series& s) {
        QString text = QStringLiteral("%1, GL driver loaded in %2/%3 runs")
                           .arg(name)
                           .arg(s.glDriver)
                           .arg(s.painted.size());
        if (s.notPainted)
            text += QStringLiteral(", %1 launches not painted within %2 ms")
                        .arg(s.notPainted)
                        .arg(options.limitMs(10000));
        return text;
    };
    for (const Series& s : series)
        if (s.painted.empty()) bench::fail(QStringLiteral("a case's window was never painted"));
    const QString signInOff = QStringLiteral("program, sign-in not enabled");
    const auto rows = [&](const Series& reference, const QString& name, bool internal, bool information) {
        bench::Row painted(QStringLiteral("Start-up"), QStringLiteral("launch to first window painted"),
                           side(signInOff, series[0]), side(name, reference), options.runs,
                           {bench::statsOf(series[0].painted), bench::statsOf(reference.painted)});
        painted.internal = internal;
        if (information) painted.goalNote = QStringLiteral("information");
        bench::printRow(painted);
        bench::Row memory(QStringLiteral("Start-up"), QStringLiteral("resident memory at the login page"),
                          side(signInOff, series[0]), side(name, reference), options.runs,
                          {bench::statsOf(series[0].resident), bench::statsOf(reference.resident)});
        memory.unit = QStringLiteral("MiB");
        memory.internal = internal;
        bench::printRow(memory);
    };
    // Against the bare window the time is information: the difference, tens of milliseconds, is the
    // dynamic loader binding the PDF and signature libraries, which no person waits for at a login page.
    rows(series[1], QStringLiteral("bare Qt Widgets window"), false, true);
    rows(series[2], QStringLiteral("program, sign-in enabled"), true, false);
    rows(series[3], QStringLiteral("program, sign-in not enabled, GL integration off"), true, false);

    const bench::Stats budget{45, 45, 45};
    bench::Row memoryBudget(QStringLiteral("Start-up"), QStringLiteral("resident memory at the login page"),
                            side(signInOff, series[0]), QStringLiteral("budget of 45 MiB"), options.runs,
                            {bench::statsOf(series[0].resident), budget});
    memoryBudget.unit = QStringLiteral("MiB");
    memoryBudget.internal = true;
    // Information only: the PDF libraries are linked into the program and loaded at start.
    bench::printRow(memoryBudget);
    return 0;
}
