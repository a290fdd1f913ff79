// Leaving the standalone workspace while a signed document waits to be saved, in process, against the
// simulator, on the desktop rig (a real X pointer and keys). A contract is signed and the save that follows
// the run is cancelled; then the menu's logout asks first (Escape stays in the workspace, Enter saves, and
// once the file is written, with one valid signature, the login page comes); a close of the window asks the
// same and, told to, closes without saving; the logout after inactivity saves the contract into Downloads
// and the login page says where. An image per step under build/test-output/LeaveUnsaved.<test>/.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "core/app/logout_service.h"
#include "core/localization/locale_service.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "shell/leave_dialog.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class LeaveUnsaved : public test::WorkspaceDesktop {
protected:
    // Logged in, a-contract.pdf signed with the code sent, and the save after the run cancelled: the
    // signed contract waits to be saved.
    void signedAndWaiting() {
        start(false);
        ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
        ASSERT_NO_FATAL_FAILURE(signWithTheSaveCancelled());
        rig.parkPointer();
        rig.shot(QStringLiteral("10-signed-save-cancelled"));
    }
    // The field placed is signed with the code sent, and the save after the run cancelled.
    void signWithTheSaveCancelled() {
        dialogs.answer(std::nullopt);
        ASSERT_NO_FATAL_FAILURE(confirmWithCode());
        ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
        if (page->authentication()->shownStage() == AuthPanelStage::completed)
            rig.click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 10000));
        ASSERT_NO_FATAL_FAILURE(settled());
        ASSERT_TRUE(shared::StoreService::instance().pendingSave);
    }
    LeaveDialog* leave() const { return app->view()->leaveDialog(); }
    bool asks(LeaveStatus status) const { return leave()->isVisible() && leave()->shown() == status; }
    template <class W = QWidget>
    W* inDialog(const QString& name) const {
        return leave()->findChild<W*>(name);
    }
    QString route() const { return navigator->currentRouteName(); }
    // The question, as the person sees it: its card inside the window, the waiting document named, the
    // three choices shown with the safe one focused.
    void expectQuestion(LeaveStatus status, const QString& discardKey,
                        const QString& waiting = QStringLiteral("a-contract.pdf")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return asks(status); }, 5000));
        EXPECT_TRUE(leave()->rect().contains(leave()->card()->geometry()));
        EXPECT_EQ(inDialog<QLabel>(QStringLiteral("LeaveDocuments"))->text(), waiting);
        EXPECT_EQ(inDialog<QPushButton>(QStringLiteral("LeaveDiscard"))->text(),
                  LocaleService::translate(discardKey));
        for (const char* name : {"LeaveStay", "LeaveDiscard", "LeaveSave"})
            EXPECT_TRUE(inDialog<QPushButton>(QString::fromLatin1(name))->isVisible()) << name;
        EXPECT_EQ(QApplication::focusWidget(), inDialog(QStringLiteral("LeaveSave")));
    }
    // Every text and choice of the card drawn whole: each text shown as high as its lines need at its
    // width, and each inside the card.
    void expectDrawnWhole(const QString& when) {
        const QRect card = leave()->card()->rect();
        const auto inCard = [&](const QWidget* widget) {
            return QRect(widget->mapTo(leave()->card(), QPoint(0, 0)), widget->size());
        };
        for (const char* name : {"LeaveTitle", "LeaveText", "LeaveDocuments", "LeaveQuestion"}) {
            const auto* text = inDialog<QLabel>(QString::fromLatin1(name));
            if (!text->isVisible()) continue;
            EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                << when.toStdString() << " " << name;
            EXPECT_TRUE(card.contains(inCard(text))) << when.toStdString() << " " << name;
        }
        for (const char* name : {"LeaveStay", "LeaveDiscard", "LeaveSave"})
            EXPECT_TRUE(card.contains(inCard(inDialog(QString::fromLatin1(name)))))
                << when.toStdString() << " " << name;
    }
};

// The menu's logout with the signed contract waiting: asked; Escape stays; asked again, Enter saves it
// (one valid signature in the file) and the login page follows.
TEST_F(LeaveUnsaved, AMenuLogoutAsksAndSavesBeforeTheLoginPage) {
    ASSERT_NO_FATAL_FAILURE(signedAndWaiting());
    ASSERT_NO_FATAL_FAILURE(test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("logout")));
    ASSERT_NO_FATAL_FAILURE(
        expectQuestion(LeaveStatus::askLogout, QStringLiteral("modal.leave.logout.discard")));
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("20-logout-asks"));

    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leave()->isVisible(); }, 5000));
    EXPECT_EQ(route(), QStringLiteral("OmniPage"));
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    rig.wait(300);
    rig.shot(QStringLiteral("30-escape-stays"));

    ASSERT_NO_FATAL_FAILURE(test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("logout")));
    ASSERT_NO_FATAL_FAILURE(
        expectQuestion(LeaveStatus::askLogout, QStringLiteral("modal.leave.logout.discard")));
    const QString target = saved.filePath(QStringLiteral("a-contract-signed.pdf"));
    dialogs.answer(target);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return route() == QLatin1String("AuthPage"); }, 10000));
    EXPECT_FALSE(leave()->isVisible());
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    rig.parkPointer();
    rig.wait(500);
    rig.shot(QStringLiteral("40-saved-then-login-page"));
    ASSERT_NO_FATAL_FAILURE(test::expectOneValidSignature(rig, target));
}

// The window's close button with the signed contract waiting: the window stays and asks, also 480 pixels
// wide (the choices one under the other, each whole); "Close without saving", chosen with the pointer,
// closes it.
TEST_F(LeaveUnsaved, ACloseAsksAndClosesWithoutSavingWhenToldTo) {
    ASSERT_NO_FATAL_FAILURE(signedAndWaiting());
    rig.closeLikeTheWindowManager(app.get());
    ASSERT_NO_FATAL_FAILURE(
        expectQuestion(LeaveStatus::askClose, QStringLiteral("modal.leave.close.discard")));
    EXPECT_TRUE(app->isVisible());
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("20-close-asks"));

    app->resize(480, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return leave()->width() == 480; }, 5000));
    rig.wait(300);
    const QRect card = leave()->card()->geometry();
    EXPECT_TRUE(leave()->rect().contains(card));
    for (const char* name : {"LeaveStay", "LeaveDiscard", "LeaveSave"}) {
        auto* choice = inDialog<QPushButton>(QString::fromLatin1(name));
        const QRect box(choice->mapTo(leave(), QPoint(0, 0)), choice->size());
        EXPECT_TRUE(card.contains(box)) << name;
        EXPECT_GE(choice->width(), choice->sizeHint().width()) << name;
    }
    rig.shot(QStringLiteral("21-close-asks-480"));
    rig.click(inDialog(QStringLiteral("LeaveDiscard")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->isVisible(); }, 5000));
    // Only the save after the run was ever asked.
    EXPECT_EQ(std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                            [](const auto& call) { return call.kind != QLatin1String("openFiles"); }),
              1);
}

// The logout after inactivity (as the session watcher asks it), the program in Italian: nobody is asked,
// the contract goes into Downloads, and the login page says where; Enter closes the notice. Logged in
// again, the offer signed and left unsaved, the menu's logout asks: the question, first shown after that
// notice, is drawn whole, in English and in Italian, and at the window's sizes.
TEST_F(LeaveUnsaved, TheLogoutAfterInactivitySavesIntoDownloadsAndSaysWhere) {
    ASSERT_NO_FATAL_FAILURE(signedAndWaiting());
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    LogoutService::instance().notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return route() == QLatin1String("AuthPage"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asks(LeaveStatus::timedOut); }, 5000));
    const QString written = home.path() + QStringLiteral("/Downloads/a-contract-signed.pdf");
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_TRUE(inDialog<QLabel>(QStringLiteral("LeaveDocuments"))
                    ->text()
                    .contains(QDir::toNativeSeparators(written)));
    EXPECT_FALSE(inDialog(QStringLiteral("LeaveSave"))->isVisible());
    EXPECT_EQ(inDialog<QLabel>(QStringLiteral("LeaveTitle"))->text(),
              QStringLiteral("Disconnessione per inattività"));
    EXPECT_EQ(QApplication::focusWidget(), inDialog(QStringLiteral("LeaveOk")));
    rig.parkPointer();
    rig.wait(500);
    rig.shot(QStringLiteral("20-notice-on-the-login-page"));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leave()->isVisible(); }, 5000));
    EXPECT_EQ(route(), QStringLiteral("AuthPage"));
    rig.wait(300);
    rig.shot(QStringLiteral("30-notice-closed"));

    test::runTask(LocaleService::instance().change(LanguageTypes::english));
    form = navigator->currentPage()->findChild<AuthForm*>();
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("b-offer.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(signWithTheSaveCancelled());
    const auto ask = [&](const QString& shot) {
        ASSERT_NO_FATAL_FAILURE(
            test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("logout")));
        ASSERT_NO_FATAL_FAILURE(expectQuestion(LeaveStatus::askLogout,
                                               QStringLiteral("modal.leave.logout.discard"),
                                               QStringLiteral("b-offer.pdf")));
        rig.parkPointer();
        rig.wait(300);
        expectDrawnWhole(shot);
        rig.shot(shot);
    };
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("40-first-question-after-the-notice")));
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leave()->isVisible(); }, 5000));
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    ASSERT_NO_FATAL_FAILURE(ask(QStringLiteral("50-question-in-italian")));
    for (const QSize size : {QSize(1200, 800), QSize(480, 860)}) {
        app->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return leave()->size() == app->view()->size(); }, 5000));
        rig.wait(300);
        const QString shot = QStringLiteral("60-question-%1x%2").arg(size.width()).arg(size.height());
        expectDrawnWhole(shot);
        rig.shot(shot);
    }
}

}  // namespace
