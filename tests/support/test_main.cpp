// Test entry: one QApplication (offscreen) for the whole run, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "core/bloc/launch.h"
#include "standalone/documents/workspace_seams.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // As the program does: the embedded sign-in browser shares the window system's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The program's end stops the workspace's open-with watcher, which otherwise waits for its next pass
    // for ever (on a test's clock that is gone, too).
    velmora::standalone::WorkspaceSeams::stopOpenWith();
    // Tasks a test started and left waiting (for the next turn of the event loop, a short pause or a poll
    // period) end before the program does, so the leak check of a sanitizer build reports only memory that
    // was really lost. The wait is bounded: a task waiting on a test's own clock never ends.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    const QDeadlineTimer deadline(3000);
    while (velmora::launchedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return result;
}
