// The part of the benchmarks' shared code that drives screens and the process document stack.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "bench_support.h"
#include "core/bloc/launch.h"
#include "core/logging/logger.h"
#include "model/process_platform/calvix_document.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"

namespace velmora::bench {

// Runs asynchronous work from plain blocking code by turning the event loop until a condition
// holds, and builds on that to measure painting and mouse drags and to reset, fill and prepare the
// process document stack. The stack reset waits for its own coroutine, while the preparing is only
// started: its caller keeps the flag alive and turns the loop until it is set.
void turnUntil(const std::function<bool()>& done, const QString& what) {
    QElapsedTimer timer;
    timer.start();
    // Each turn sleeps until an event comes; this timer wakes the loop now and then, so that the time-out
    // is seen even when nothing else comes.
    QTimer wake;
    wake.start(100);
    while (!done() && timer.elapsed() < options().limitMs(60'000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The condition is asked again, not the clock, so work that ends in the last turn passes even
    // if the limit has gone by.
    if (!done()) fail(what + QStringLiteral(": timed out"));
}

double repaintCpuMs(QWidget* window) {
    // The picture has device pixels: a 400 x 300 window at ratio 2 needs 800 x 600. It is made
    // before the first clock reading, which keeps its allocation out of the result.
    QImage picture(window->size() * window->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(window->devicePixelRatioF());
    const qint64 before = threadCpuNs();
    window->render(&picture);
    return double(threadCpuNs() - before) / 1e6;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF global) {
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

PairTimes timeDrag(const Options& options, QWidget* area, QWidget* painted, int reportsPerRun) {
    QPointF at = area->mapToGlobal(area->rect().center().toPointF());
    sendMouse(area, QEvent::MouseButtonPress, at);
    at += QPointF(12, 0);  // past the drag distance: the drag begins
    sendMouse(area, QEvent::MouseMove, at);
    QCoreApplication::processEvents();
    double step = 1;
    const PairTimes times = timePair(
        options,
        [&] {
            for (int i = 0; i < reportsPerRun; ++i) {
                // The step outlives each run, so the offsets go -1, 0, -1, 0 even across runs with
                // an odd number of reports.
                step = -step;  // back and forth, so what is dragged stays where it is
                at += QPointF(step, step);
                sendMouse(area, QEvent::MouseMove, at);
                // Handling events after each move keeps the repaints it posted from merging with
                // those of the next.
                QCoreApplication::processEvents();
            }
        },
        [&] {
            for (int i = 0; i < reportsPerRun; ++i) painted->repaint();
        });
    sendMouse(area, QEvent::MouseButtonRelease, at);
    return times;
}

void resetProcessStack() {
    bool reset = false;
    // The flag goes in as a parameter, which the coroutine's frame keeps; a capture would die with
    // the temporary lambda at the first suspension.
    launch(
        [](bool* flag) -> QCoro::Task<> {
            auto call = process::StackService::instance().reset();
            co_await std::move(call);
            *flag = true;
        }(&reset),
        Logger(QStringLiteral("bench")));
    turnUntil([&] { return reset; }, QStringLiteral("stack reset"));
}

process::VelmoraDocument* addCaseDocument(const QString& name, const QString& documentId,
                                          const QByteArray& pdf) {
    CalvixDocument document;
    document.name = name;
    document.documentId = documentId;
    document.contentB64 = QString::fromLatin1(pdf.toBase64());
    return process::StackService::instance().addCalvixDoc(document);
}

// If the preparing throws, the flag stays unset and a caller waiting on it runs into the time-out.
void prepareProcessDocuments(bool* done) {
    launch(
        [](bool* flag) -> QCoro::Task<> {
            auto call = process::MultidocService::instance().prepareDocuments();
            co_await std::move(call);
            *flag = true;
        }(done),
        Logger(QStringLiteral("bench")));
}

}  // namespace velmora::bench
