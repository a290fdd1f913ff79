// The built program's process interface as a process of its own on the rig's screen, against the
// simulator: its window closed while the check at confirmation of a PDF of a thousand signatures runs (tens
// of seconds when left to end) ends the program within seconds, and no process it started stays behind.
// Driven by the rig's keys; the window closed as a window manager closes it. Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/brand/abstract_color.h"
#include "support/program_on_the_rig.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"

namespace {

namespace test = velmora::test;
namespace palette = velmora::palette;

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The box of the fill of a field to sign not yet confirmed (the field's green at 40 % over the white page):
// the rows with a field's width of it and, over those, the columns mostly of it. Empty when there is none.
QRect toSignFieldBox(const QImage& screen) {
    const auto mix = [](int over) { return qRound(over * 0.4 + 255 * 0.6); };
    const QRgb fill =
        qRgb(mix(qRed(palette::kGreen)), mix(qGreen(palette::kGreen)), mix(qBlue(palette::kGreen)));
    const auto filled = [&](int x, int y) { return near(screen.pixel(x, y), fill, 4); };
    QList<int> rows;
    for (int y = 0; y < screen.height(); ++y) {
        int count = 0;
        for (int x = 0; x < screen.width(); ++x) count += filled(x, y);
        if (count >= 50) rows << y;
    }
    if (rows.size() < 10) return {};
    QRect box;
    for (int x = 0; x < screen.width(); ++x) {
        int count = 0;
        for (int y : rows) count += filled(x, y);
        if (count * 3 >= rows.size()) box |= QRect(x, rows.first(), 1, rows.last() - rows.first() + 1);
    }
    return box;
}

// Pixels of the keyboard's focus mark (the kit's blue ring) in the band just outside `box`.
int focusMarkPixels(const QImage& screen, const QRect& box) {
    const QRect outer = box.adjusted(-9, -9, 9, 9);
    const QRect inner = box.adjusted(-2, -2, 2, 2);
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (screen.valid(x, y) && !inner.contains(x, y) && near(screen.pixel(x, y), palette::kBlue, 24))
                ++count;
    return count;
}

}  // namespace

// Started by the platform for a case of one PDF of a thousand signatures: the field to sign reached with Tab
// and confirmed with Return, "Completa" (the keyboard's next stop) pressed with Return, and the window
// closed while the check runs.
TEST(ProgramExit, AProcessWindowClosedDuringTheCheckOfALargePdfEndsTheProgram) {
    auto& rig = test::DesktopRig::instance();
    const QString large = test::manySignaturesPdf(1000);
    ASSERT_FALSE(large.isEmpty());
    test::SimulatorProcess sim(QStringLiteral("ProgramExit"));
    sim.addCase(QStringLiteral("LC-THOUSAND-1"), QStringLiteral("case-thousand-1"),
                {{QStringLiteral("firme.pdf"), test::readFile(large)}});
    QTemporaryDir assets;
    test::pointProgramAt(sim.base(), assets.path(), QStringLiteral("env.default=%1\n").arg(sim.base()));
    test::ProgramOnTheRig program(rig, {QStringLiteral("tenant=calvix"), QStringLiteral("brand=velmora"),
                                        QStringLiteral("role=SIGNER"), QStringLiteral("code=LC-THOUSAND-1")});
    ASSERT_TRUE(program.process().waitForStarted(10000));
    const auto keep = [&](const QString& name) {
        ASSERT_TRUE(rig.grab().save(rig.outputDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    };

    // The case shown, its field to sign among the thousand signed.
    QImage screen =
        program.waitForScreen([](const QImage& s) { return !toSignFieldBox(s).isEmpty(); }, 120000);
    const QRect field = toSignFieldBox(screen);
    ASSERT_FALSE(field.isEmpty()) << program.log().right(3000).toStdString();
    rig.wait(1000);
    keep(QStringLiteral("01-case-shown"));

    // The window takes the keys (the rig's server has no window manager to give them): a click on its
    // footer's text, which does nothing else.
    const QRect window = rig.windowOf(program.process().processId());
    ASSERT_FALSE(window.isEmpty());
    rig.moveTo(QPoint(window.center().x(), window.bottom() - 8));
    rig.click();
    // Tab until the keyboard's mark is around the field; Return confirms it.
    bool marked = false;
    for (int presses = 0; presses < 60 && !marked; ++presses) {
        rig.press(Qt::Key_Tab);
        rig.wait(250);
        marked = focusMarkPixels(rig.grab(), field) > field.width();
    }
    ASSERT_TRUE(marked);
    keep(QStringLiteral("02-field-marked"));
    rig.press(Qt::Key_Return);
    screen = program.waitForScreen([](const QImage& s) { return toSignFieldBox(s).isEmpty(); }, 5000);
    ASSERT_TRUE(toSignFieldBox(screen).isEmpty());
    rig.wait(500);

    // Return on "Completa": the dialog shows the check under way.
    const QImage before = rig.grab();
    rig.press(Qt::Key_Return);
    screen =
        program.waitForScreen([&](const QImage& s) { return test::changedPixels(before, s) > 40000; }, 10000);
    ASSERT_GT(test::changedPixels(before, screen), 40000);
    rig.wait(500);
    keep(QStringLiteral("03-checking"));

    ASSERT_NO_FATAL_FAILURE(program.expectClosedDuringTheCheck(QStringLiteral("SRV.MULTIDOC.CHECK")));
    keep(QStringLiteral("04-closed"));
}
