// Test entry: one QApplication (offscreen) for the whole run, then GoogleTest.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "core/bloc/launch.h"
#include "support/service_reset.h"

int main(int argc, char** argv) {
    // OpenSSL frees each thread's error state when that thread ends, unless its own clean-up at exit has
    // already run: a thread that ends after it (a pool ending as the program does) leaves that state
    // (904 bytes), which the leak check of a sanitizer build reports as lost. Without the clean-up at exit
    // every thread's state is freed as it ends; what OpenSSL keeps for the whole run stays reachable.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // As the program does: the embedded sign-in browser shares the window system's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the libraries' tests need done at the end (the standalone library stops its open-with watcher).
    velmora::test::runAfterAllTests();
    // Tasks a test started and left waiting (for the next turn of the event loop, a short pause or a poll
    // period) end before the program does, so the leak check of a sanitizer build reports only memory that
    // was really lost. The wait is bounded: a task waiting on a test's own clock never ends.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    const QDeadlineTimer deadline(3000);
    while (velmora::launchedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return result;
}
