// The day's log of a whole run of the workspace on the desktop rig, against the simulator, at its finest
// level: login, a contract opened, signed with the code sent by SMS and saved, the profile shown, a preset
// edited and saved, logout, a login again and a later start of the built program, which reads the stored
// user values. No line of it shows a mobile number or an e-mail address of the simulator's people in clear.
// The log is kept beside the test's images.
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include "core/logging/logger.h"
#include "core/utils/utils.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "support/log_contacts.h"
#include "support/program_second_start.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspaceLog : public test::WorkspaceDesktop {};

TEST_F(WorkspaceLog, AWholeRunLogsNoContactInClear) {
    start(false);
    Logger::setRootLevel(Level::All);
    ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
    const QString signedCopy = saved.filePath(QStringLiteral("a-contract-signed.pdf"));
    dialogs.answer(signedCopy);
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(signedCopy); }, 60000));
    const auto stage = [&] { return page->authentication()->shownStage(); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stage() == AuthPanelStage::completed || stage() == AuthPanelStage::none; }, 30000));
    if (stage() == AuthPanelStage::completed)
        rig.click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage() == AuthPanelStage::none; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("01-signed-and-saved"));

    // The profile, which shows the person's contacts.
    rig.click(visible(QStringLiteral("profileButton")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->bloc()->state()->userDetailStatus == omni::UserDetailStatus::show; }, 5000));
    rig.wait(300);
    rig.shot(QStringLiteral("02-profile"));
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->bloc()->state()->userDetailStatus == omni::UserDetailStatus::hidden; }, 5000));

    // A preset edited and saved: the settings go to the service and come back at the next login.
    ASSERT_NO_FATAL_FAILURE(
        test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("preferences")));
    ASSERT_NO_FATAL_FAILURE(
        test::editPresetInEditor(rig, page, Signer::instance().signatureSettings.first()->key));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return visible(QStringLiteral("PreferencesReason")) != nullptr; }, 10000));
    rig.click(visible(QStringLiteral("PreferencesReason")));
    ASSERT_TRUE(QTest::qWaitFor([] { return Signer::instance().selected.changed; }, 5000));
    rig.click(visible<QPushButton>(QStringLiteral("PreferencesSave")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !Signer::instance().presetSave.running() &&
                   page->bloc()->state()->preferencesState == omni::PreferencesState::saving;
        },
        20000));
    rig.shot(QStringLiteral("03-preset-saved"));
    rig.click(visible<QToolButton>(QStringLiteral("PreferencesClose")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->bloc()->state()->preferencesState == omni::PreferencesState::hidden; }, 5000));

    // Logout, and a login again, which reads the settings back.
    ASSERT_NO_FATAL_FAILURE(test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("logout")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == QString("AuthPage"); }, 10000));
    form = navigator->currentPage()->findChild<standalone::AuthForm*>();
    ASSERT_TRUE(form);
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    rig.shot(QStringLiteral("04-logged-in-again"));
    // The next start of the program after this login: it logs the user values it read back.
    const QString console = test::startProgramAgain(home.path());

    const QString logPath = test::dayLogOf(home.path());
    const QString log = QString::fromUtf8(test::readFile(logPath));
    EXPECT_TRUE(log.contains(QStringLiteral("STORE.SERVICE.INIT ") + kUser + QLatin1Char('|') +
                             Utils::obfuscateEmail(QStringLiteral("mario.rossi@example.test")) +
                             QLatin1Char('|')));
    test::writeFile(rig.outputDir() + QStringLiteral("/day-log.txt"), log.toUtf8());
    ASSERT_GT(log.count(QLatin1Char('\n')), 100) << logPath.toStdString();
    const QStringList contacts = test::simulatorContacts(sim->stateFolder());
    ASSERT_TRUE(contacts.contains(QStringLiteral("+393331234567"))) << contacts.join(' ').toStdString();
    ASSERT_TRUE(contacts.contains(QStringLiteral("mario.rossi@example.test")))
        << contacts.join(' ').toStdString();
    // The scan finds a contact where one stands, also without its "+".
    ASSERT_EQ(test::linesWithContacts(QStringLiteral("a\nSMS to 393331234567 sent\nb"), contacts).size(), 1);
    const QStringList clear = test::linesWithContacts(log, contacts);
    EXPECT_TRUE(clear.isEmpty()) << clear.size() << " lines, the first:\n"
                                 << clear.mid(0, 5).join('\n').toStdString();
    const QStringList printed = test::linesWithContacts(console, contacts);
    EXPECT_TRUE(printed.isEmpty()) << printed.size() << " console lines, the first:\n"
                                   << printed.mid(0, 5).join('\n').toStdString();
}

}  // namespace
