// Linked into a copy of the program for the start-up benchmark (bench_startup), and into a bare Qt Widgets
// window as its reference: reports when the window was first painted, counted from the launch time its
// parent hands over, and the resident memory 3 s after launch (or, on a machine so loaded that the window
// comes later, 1 s after it was painted), then ends the process at once. It only watches: the program's
// own start-up runs unchanged.
//   VELMORA_BENCH_LAUNCH_NS  CLOCK_MONOTONIC nanoseconds taken by the parent just before the launch
//   VELMORA_BENCH_PROBE_OUT  the file the probe writes "<painted ms> <resident kB> <GL driver loaded 0/1>" to
//   VELMORA_BENCH_PROBE_LIMIT_MS  how long to wait for the first paint before reporting none (default 30 s)
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <ctime>

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 launchNs() {
    return qEnvironmentVariable("VELMORA_BENCH_LAUNCH_NS").toLongLong();
}

double sinceLaunchMs() {
    return double(monotonicNs() - launchNs()) / 1e6;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A GL driver in the process: Mesa's DRI drivers or a vendor's GLX library.
bool glDriverLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libGLX_mesa") || text.contains("libGLX_nvidia");
}

class Probe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (_painted < 0 && event->type() == QEvent::Paint) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window()->isVisible()) {
                _painted = 0;
                // Taken once the paint and the flush of this frame are done.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        _painted = sinceLaunchMs();
                        const double settled = std::max(3000.0, _painted + 1000);
                        QTimer::singleShot(int(settled - sinceLaunchMs()), this, [this] { report(); });
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
    void report() const {
        QFile out(qEnvironmentVariable("VELMORA_BENCH_PROBE_OUT"));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(_painted > 0 ? _painted : -1.0, 'f', 2) + ' ' +
                      QByteArray::number(residentKb()) + ' ' + QByteArray::number(int(glDriverLoaded())) +
                      '\n');
        out.close();
        ::_exit(0);
    }

private:
    double _painted = -1;
};

void installProbe() {
    auto* probe = new Probe;
    QCoreApplication::instance()->installEventFilter(probe);
    QMetaObject::invokeMethod(
        probe,
        [probe] {
            const int limitMs = qEnvironmentVariableIntValue("VELMORA_BENCH_PROBE_LIMIT_MS");
            QTimer::singleShot(std::max(0, int((limitMs > 0 ? limitMs : 30000) - sinceLaunchMs())), probe,
                               [probe] { probe->report(); });
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
