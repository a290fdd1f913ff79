// Test entry: one QApplication (offscreen) for the whole run, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // As the program does: the embedded sign-in browser shares the window system's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Tasks a test started and left waiting for the next turn of the event loop end before the program
    // does, so the leak check of a sanitizer build reports only memory that was really lost.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    return result;
}
