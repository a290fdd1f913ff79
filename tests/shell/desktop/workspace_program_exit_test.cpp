// The built program's standalone interface as a process of its own on the rig's screen, against the
// simulator: after a login from the keyboard, with a PDF of six hundred signatures given at its start, a
// field placed and "Confirm" pressed, its window closed while the check at confirmation runs ends the
// program within seconds, and no process it started stays behind. Where the toolbar's entries stand is
// read from the same workspace in this process, in a window of the program's size. Images under
// build/test-output/<Suite>.<Test>/.
#include <QDir>

#include "core/storage/key_value_store.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "support/program_on_the_rig.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspaceProgramExit : public test::WorkspaceDesktop {
protected:
    // The centre of a toolbar entry in the window.
    QPoint entryCentre(const QString& step) const {
        auto* entry = visible<TopEntryButton>(OmniOnboarding::focusName(step));
        return entry ? entry->mapTo(app.get(), entry->rect().center()) : QPoint(-1, -1);
    }
};

TEST_F(WorkspaceProgramExit, AWorkspaceWindowClosedDuringTheCheckOfALargePdfEndsTheProgram) {
    start(false);
    // The workspace in this process, in the program's window size (1200 x 800): its add-field and confirm
    // entries once a document is open and once a field is placed.
    ASSERT_NO_FATAL_FAILURE(showLogin(QSize(1200, 800)));
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf"))}));
    const QPoint addField = entryCentre(QStringLiteral("onboard.omni.top.addfield"));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    const QPoint confirm = entryCentre(QStringLiteral("onboard.omni.top.complete"));
    ASSERT_TRUE(app->rect().contains(addField) && app->rect().contains(confirm));
    ASSERT_EQ(app->size(), QSize(1200, 800));
    app.reset();
    rig.wait(500);

    // The program, started with the PDF of six hundred signatures, on a computer where the tours were hidden.
    const QString large = files.filePath(QStringLiteral("six-hundred.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_MORE_SIGNATURES_PDF), large));
    QFile(large).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    test::ProgramOnTheRig program(rig, {large}, [](const QString& home) {
        const QString data = home + QStringLiteral("/.velmora");
        ASSERT_TRUE(QDir().mkpath(data));
        QFile(data).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        KeyValueStore store(data + QStringLiteral("/store.json"));
        store.open();
        store.setString(QStringLiteral("hide.tutorial"), QStringLiteral("1"));
        store.flush();
    });
    ASSERT_TRUE(program.process().waitForStarted(10000));
    const qint64 pid = program.process().processId();
    const auto keep = [&](const QString& name) {
        ASSERT_TRUE(rig.grab().save(rig.outputDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    };

    // The login page, the keyboard on its empty user id: the user id, Tab, the password, Return.
    QRect window;
    for (int turn = 0; turn < 300 && window.isEmpty(); ++turn) {
        rig.wait(200);
        window = rig.windowOf(pid);
    }
    ASSERT_EQ(window.size(), QSize(1200, 800));
    ASSERT_TRUE(program.waitForLog(QStringLiteral("STORE.SERVICE.INIT "), 30000));
    program.waitForStillScreen(20000);
    keep(QStringLiteral("01-login"));
    rig.type(kUser);
    rig.press(Qt::Key_Tab);
    rig.type(kPassword);
    rig.press(Qt::Key_Return);

    // The workspace with the PDF given at the start.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("BLC.OMN.INITIALISE.DOCS.RENDERED"), 60000))
        << program.log().right(3000).toStdString();
    rig.wait(2000);
    keep(QStringLiteral("02-workspace"));

    // A field placed from the toolbar, then "Confirm": the card shows the check under way.
    rig.moveTo(window.topLeft() + addField);
    rig.click();
    rig.wait(2000);
    keep(QStringLiteral("03-field-placed"));
    const QImage before = rig.grab();
    rig.moveTo(window.topLeft() + confirm);
    rig.click();
    const QImage screen =
        program.waitForScreen([&](const QImage& s) { return test::changedPixels(before, s) > 20000; }, 10000);
    ASSERT_GT(test::changedPixels(before, screen), 20000);
    rig.wait(500);
    keep(QStringLiteral("04-checking"));

    ASSERT_NO_FATAL_FAILURE(program.expectClosedDuringTheCheck(QStringLiteral("SRV.MULTIDOC.CHECK")));
    keep(QStringLiteral("05-closed"));
}

}  // namespace
