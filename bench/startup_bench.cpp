// Start-up of the program under an X server (scripts/bench runs it under Xvfb): the time from launch to the
// first painted window and the resident memory 3 s after launch, with the organisation sign-in not enabled
// (the installation's default), enabled, and not enabled with the platform's GL integration off (no GL
// driver can load: what the program gains without one), launched in turn. Each launch runs a copy of the
// program with a probe linked in (startup_probe.cpp) in its own home folder; its environment values are
// the brand's with "oauth2.enable" set for the case.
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
    Launcher(const QString& root, bool signInEnabled, bool glIntegration = true)
        : _root(root), _glIntegration(glIntegration) {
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
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        if (!_glIntegration)
            environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setProgram(QStringLiteral(VELMORA_PROBE));
        environment.insert(QStringLiteral("VELMORA_BENCH_LAUNCH_NS"), QString::number(monotonicNs()));
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            bench::fail(QStringLiteral("the program did not end after its probe"));
        }
        QFile file(result);
        if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("the probe wrote nothing"));
        const QList<QByteArray> values = file.readAll().trimmed().split(' ');
        if (values.size() != 3) bench::fail(QStringLiteral("the probe's report cannot be read"));
        Launch launch{values[0].toDouble(), values[1].toDouble() / 1024.0, values[2] == "1"};
        if (launch.paintedMs < 0) bench::fail(QStringLiteral("the window was not painted within 3 s"));
        return launch;
    }

private:
    QString _root;
    bool _glIntegration;
};

struct Series {
    std::vector<double> painted;
    std::vector<double> resident;
    int glDriver = 0;
    void add(const Launch& launch) {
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
    const Launcher off(work.filePath(QStringLiteral("off")), false);
    const Launcher on(work.filePath(QStringLiteral("on")), true);
    const Launcher noGl(work.filePath(QStringLiteral("no-gl")), false, false);
    const Launcher* launchers[] = {&off, &on, &noGl};

    for (int i = 0; i < options.warmups; ++i)
        for (const Launcher* launcher : launchers) launcher->run();
    // In each round every case runs once, starting with a different one each time.
    Series series[3];
    for (int i = 0; i < options.runs; ++i)
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            series[which].add(launchers[which]->run());
        }

    const auto side = [&](const QString& name, const Series& s) {
        return QStringLiteral("%1, GL driver loaded in %2/%3 runs")
            .arg(name)
            .arg(s.glDriver)
            .arg(options.runs);
    };
    const QString signInOff = QStringLiteral("sign-in not enabled");
    const struct {
        const Series& reference;
        QString name;
    } references[] = {{series[1], QStringLiteral("sign-in enabled")},
                      {series[2], QStringLiteral("sign-in not enabled, GL integration off")}};
    for (const auto& reference : references) {
        bench::printRow(
            bench::Row(QStringLiteral("Start-up"), QStringLiteral("first window painted after launch"),
                       side(signInOff, series[0]), side(reference.name, reference.reference), options.runs,
                       {bench::statsOf(series[0].painted), bench::statsOf(reference.reference.painted)}));
        bench::Row memory(QStringLiteral("Start-up"), QStringLiteral("resident memory 3 s after launch"),
                          side(signInOff, series[0]), side(reference.name, reference.reference), options.runs,
                          {bench::statsOf(series[0].resident), bench::statsOf(reference.reference.resident)});
        memory.unit = QStringLiteral("MB");
        bench::printRow(memory);
    }
    return 0;
}
