// The real program started on the rig's screen while a process of the same user holds its instance lock and
// never answers: after trying to hand its file over, the start shows a small window that says why, with its
// code, and ends with its exit code once the window is closed from the keyboard. Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/platform/file_system.h"
#include "support/desktop_rig.h"
#include "support/test_env.h"

namespace {

const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/src/velmora");

// Pixels that differ between two images of the same size.
int changedPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return before.width() * before.height();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
    return changed;
}

}  // namespace

TEST(StartRefusal, AHeldLockIsToldInAWindowThatClosesWithItsCode) {
    auto& rig = velmora::test::DesktopRig::instance();
    QTemporaryDir home;
    const QString data = home.path() + "/.velmora";
    ASSERT_TRUE(QDir().mkpath(data + "/logs"));
    velmora::platform::InstanceLock holder;
    ASSERT_TRUE(holder.acquire(data + "/it.kelvaro.dranvik.client.lock"));
    const QString contract = home.path() + "/contract.pdf";
    velmora::test::writeFile(contract, "%PDF-1.4\n%%EOF\n");

    const QImage before = rig.grab();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("USERPROFILE");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", rig.display());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {contract});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The window appears once the hand-over gave up.
    QByteArray said;
    QImage shown;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        program.waitForReadyRead(100);
        said += program.readAll();
        if (!said.contains("SINGLE.INSTANCE.NOT.ANSWERING")) continue;
        shown = rig.grab();
        if (changedPixels(before, shown) > 20000) break;
        shown = QImage();
    }
    ASSERT_FALSE(shown.isNull()) << said.constData();
    // Give the window its first full frame, then keep what it shows.
    rig.wait(500);
    shown = rig.grab();
    ASSERT_TRUE(shown.save(rig.outputDir() + "/01-the-start-says-why.png"));
    EXPECT_EQ(program.state(), QProcess::Running);

    // Return presses its button: the window closes and the start ends with its code.
    rig.press(Qt::Key_Return);
    if (program.state() != QProcess::NotRunning) program.waitForFinished(20000);
    ASSERT_EQ(program.state(), QProcess::NotRunning) << said.constData();
    said += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 3) << said.constData();
    ASSERT_TRUE(rig.grab().save(rig.outputDir() + "/02-closed.png"));
    EXPECT_LT(changedPixels(before, rig.grab()), 100);
}
