// Entry of a desktop rig test: a private Xvfb for this process (the xcb platform on it), one
// QApplication, then GoogleTest. Listing the tests (CTest's discovery) needs no server and runs
// offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <cstdio>
#include <cstring>

#include "core/bloc/launch.h"
#include "support/desktop_rig.h"
#include "support/service_reset.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
    // No test writes into the home of whoever runs it: the whole run has a temporary home of its own.
    const velmora::test::TempHome runHome;
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    velmora::test::DesktopRig& rig = velmora::test::DesktopRig::instance();
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--gtest_filter=", 15) == 0)
                rig.chooseScreenFor(QString::fromLocal8Bit(argv[i]));
        QString error;
        if (!rig.startDisplay(&error)) {
            std::fprintf(stderr, "desktop rig: %s\n", qPrintable(error));
            return 1;
        }
        // Layouts as on the offscreen platform and the program's usual screens: 96 dots per inch, no
        // scaling but where the suite asks for scale 2.
        qputenv("QT_FONT_DPI", "96");
        qputenv("QT_SCALE_FACTOR", QByteArray::number(rig.scale()));
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        velmora::test::runAfterAllTests();
        for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
        const QDeadlineTimer deadline(3000);
        while (velmora::launchedTasksRunning() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    rig.stopDisplay();
    return result;
}
