// The built program as a process of its own on the desktop rig's screen (xcb on the rig's Xvfb), with HOME
// at a folder of its own: started with its arguments, looked at through the screen and its log, and its
// window closed as a window manager closes it. What its end must leave: no process of it running.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "support/desktop_rig.h"
#include "support/test_env.h"

namespace velmora::test {

// The /proc status line of process `id`; empty when it has ended (a process may end between the listing of
// /proc and the read of its line).
inline QByteArray procStat(qint64 id) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes under `pid` (its children, theirs and so on), read from /proc.
inline QList<qint64> descendantsOf(qint64 pid) {
    QMultiMap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number) continue;
        const QByteArray stat = procStat(id);
        // "<pid> (<name>) <state> <parent> ...": the name may hold blanks, so the fields after its ")".
        const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1) children.insert(after[1].toLongLong(), id);
    }
    QList<qint64> found;
    QList<qint64> pending{pid};
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeFirst();
        for (qint64 child : children.values(parent)) {
            found << child;
            pending << child;
        }
    }
    return found;
}

// Whether the process runs (a zombie, ended and waiting for its parent to read its end, does not).
inline bool processRuns(qint64 pid) {
    const QByteArray stat = procStat(pid);
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

inline int changedPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return before.width() * before.height();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
    return changed;
}

class ProgramOnTheRig {
public:
    // Started with `arguments` (none: the standalone interface; key=value: the process interface) once
    // `prepareHome` has written what the home folder holds before the start.
    ProgramOnTheRig(DesktopRig& rig, const QStringList& arguments,
                    const std::function<void(const QString&)>& prepareHome = {})
        : _rig(rig) {
        if (prepareHome) prepareHome(_home.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), _home.path());
        environment.remove(QStringLiteral("USERPROFILE"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), rig.display());
        _program.setProcessEnvironment(environment);
        _program.setWorkingDirectory(_home.path());
        _program.setProcessChannelMode(QProcess::MergedChannels);
        _program.start(QStringLiteral(VELMORA_BINARY_DIR "/src/velmora"), arguments);
    }
    ~ProgramOnTheRig() {
        if (_program.state() == QProcess::NotRunning) return;
        _program.kill();
        _program.waitForFinished(5000);
    }
    ProgramOnTheRig(const ProgramOnTheRig&) = delete;
    ProgramOnTheRig& operator=(const ProgramOnTheRig&) = delete;

    QProcess& process() { return _program; }
    QString home() const { return _home.path(); }
    // Today's log of the program.
    QString log() const {
        return readText(_home.path() + QStringLiteral("/.velmora/logs/") +
                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("-log.txt"));
    }
    // Lets the program run until the screen shows what `seen` looks for, for at most `ms`; the last screen
    // looked at.
    QImage waitForScreen(const std::function<bool(const QImage&)>& seen, int ms) {
        QElapsedTimer waited;
        waited.start();
        QImage screen;
        while (waited.elapsed() < ms && _program.state() == QProcess::Running) {
            _rig.wait(200);
            screen = _rig.grab();
            if (seen(screen)) break;
        }
        return screen;
    }
    // Until two looks at the screen half a second apart show the same (the window drawn and settled), for
    // at most `ms`.
    void waitForStillScreen(int ms) {
        QImage last = _rig.grab();
        (void)waitForScreen(
            [&](const QImage& screen) {
                _rig.wait(300);
                const bool still = screen == last;
                last = screen;
                return still;
            },
            ms);
    }
    // Until a line of the log holds `text`, for at most `ms`.
    bool waitForLog(const QString& text, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && _program.state() == QProcess::Running) {
            if (log().contains(text)) return true;
            _rig.wait(200);
        }
        return log().contains(text);
    }

    // The window closed as a window manager closes it, while the check at confirmation runs (its trace
    // line, `checkTag`, not yet written): the program ends within a few seconds, normally, no process it
    // started runs on, and the check never ran to its end. Its time and log are kept in the test's folder.
    void expectClosedDuringTheCheck(const QString& checkTag) {
        ASSERT_FALSE(log().contains(checkTag)) << "the check ended before the window was closed";
        const qint64 pid = _program.processId();
        const QList<qint64> started = descendantsOf(pid);
        ASSERT_GE(_rig.closeWindowsOf(pid), 1);
        QElapsedTimer closing;
        closing.start();
        while (closing.elapsed() < 30000 && _program.state() != QProcess::NotRunning)
            _program.waitForFinished(100);
        const qint64 ended = closing.elapsed();
        const QString log = this->log();
        writeFile(_rig.outputDir() + QStringLiteral("/exit.txt"),
                  QStringLiteral("ended %1 ms after the close\n").arg(ended).toUtf8());
        writeFile(_rig.outputDir() + QStringLiteral("/log.txt"), log.toUtf8());
        writeFile(_rig.outputDir() + QStringLiteral("/console.txt"), _program.readAll());
        ASSERT_EQ(_program.state(), QProcess::NotRunning) << "still running 30 s after the close";
        EXPECT_LT(ended, 5000);
        EXPECT_EQ(_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(_program.exitCode(), 0);
        for (qint64 child : started) EXPECT_FALSE(processRuns(child)) << "process " << child << " runs on";
        // A trace of the check written before the end says that it stopped.
        for (const QString& line : log.split(QLatin1Char('\n'))) {
            if (line.contains(checkTag)) {
                EXPECT_TRUE(line.contains(QStringLiteral("|STOPPED"))) << line.toStdString();
            }
        }
    }

private:
    DesktopRig& _rig;
    QTemporaryDir _home;
    QProcess _program;
};

}  // namespace velmora::test
