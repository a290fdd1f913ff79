// The process interface's signing page on the desktop rig, against the simulator, at 1200 x 800: the real
// pointer rests on the widgets of each screen (start-up, the page with each drawer open, the completion
// dialog and its result, the error page) and the page stays calm; Tab walks the focus stops of each
// screen, each visibly marked; Enter, Return and Space press the focused buttons; Escape closes the
// drawers and the dialog. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "process_screens/desktop/process_desktop_fixture.h"

using namespace velmora;
using namespace velmora::process;
using test::Activity;
using test::DesktopRig;
using test::kPassword;
using test::kUser;
using test::ProcessDesktop;

// The pointer resting on a field to sign, on its action button and on its preset button: the hover
// restyles the field and nothing else; no storm of rebuilds, and the program lives on.
TEST_F(ProcessDesktop, PointerRestingOnAFieldToSignKeepsThePageCalm) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCase(page));
    const QList<FieldPage*> views = todoViews(page);
    ASSERT_FALSE(views.isEmpty());
    const QString key = views.first()->field()->key;
    // The overlays may make the field's view anew on a layout: it is looked up each time.
    const auto view = [&]() -> FieldPage* {
        for (FieldPage* v : page.findChildren<FieldPage*>())
            if (v->isVisible() && v->field()->key == key) return v;
        return nullptr;
    };
    rig.shot("01-page");
    const auto rebuilds = [&] { return lines.filter("REBUILD.FIELD").size(); };
    const qsizetype before = rebuilds();
    const Activity onField = rig.rest(view()->findChild<QWidget*>("FieldMoveArea"), 2500);
    rig.shot("02-pointer-on-field");
    EXPECT_TRUE(onField.calm()) << onField.summary().toStdString();
    EXPECT_LE(rebuilds() - before, 2);
    // Selected by a click and confirmed by the next, the field shows its buttons' content under the
    // pointer.
    rig.click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldService::instance().getFieldAdded(key)->isSelected(); }, 5000));
    rig.wait(200);
    rig.click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldService::instance().getFieldAdded(key)->confirmed; }, 5000));
    rig.wait(300);
    for (const char* button : {"FieldActionButton", "FieldPresetButton", "FieldMoveArea"}) {
        ASSERT_TRUE(view()) << button;
        QWidget* target = view()->findChild<QWidget*>(button);
        ASSERT_TRUE(target && target->isVisible()) << button;
        const Activity resting = rig.rest(target, 2000);
        rig.shot(QStringLiteral("03-pointer-on-") + button);
        EXPECT_TRUE(resting.calm()) << button << ": " << resting.summary().toStdString();
    }
}

// Start-up, the loading page and the page with the case: the pointer rests on every widget that takes
// the mouse, Tab walks the page's focus stops.
TEST_F(ProcessDesktop, StartUpAndSigningPageStayCalmUnderThePointerAndShowTheirFocus) {
    // The case is held back for a moment: the start-up screen stays up while the pointer rests on it.
    sim->fault({{"path", "/api/v2/cases/case/case-qes-1/get"}, {"delayMs", 2500}, {"times", 1}});
    SigningPage page;
    rig.show(&page, QSize(1200, 800));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.startOverlay()->isVisible(); }, 5000));
    const Activity startUp = rig.restAt(page.mapToGlobal(page.rect().center()), 1500);
    rig.shot("01-start-up");
    EXPECT_TRUE(startUp.calm()) << startUp.summary().toStdString();
    EXPECT_TRUE(page.startOverlay()->isVisible());
    ASSERT_NO_FATAL_FAILURE(openCase(page, true));
    rig.shot("03-page-ready");
    expectCalm(rig.hoverSweep(&page), "page");
    const auto stops = rig.walkTabs(&page, 60, "page");
    expectMarked(stops, "page");
}

// Each drawer and popup of the page: opened by the real pointer, rested on, walked with Tab, closed
// with Escape.
TEST_F(ProcessDesktop, DrawersAndPopupsStayCalmShowTheirFocusAndCloseWithEscape) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCase(page));
    struct Drawer {
        const char* name;
        QString entryKey;
        std::function<QWidget*()> card;
    };
    const std::vector<Drawer> drawers{
        {"fields-to-sign", "v3.command.signing.tooltip", [&] { return page.fieldSigning(); }},
        {"signed-fields", "v3.command.signed.tooltip", [&] { return page.fieldSigned(); }},
        {"thumbnails", "v3.command.thumbnail.tooltip", [&] { return page.thumbnails()->card(); }},
    };
    int n = 1;
    for (const Drawer& drawer : drawers) {
        SCOPED_TRACE(drawer.name);
        rig.click(rightEntry(page, drawer.entryKey));
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.card()->isVisible(); }, 5000));
        rig.wait(300);
        rig.shot(QStringLiteral("%1-%2").arg(n++, 2, 10, QLatin1Char('0')).arg(drawer.name));
        // The viewer's page thumb does not peek out beside the drawer over it.
        const QWidget* card = drawer.card();
        EXPECT_EQ(thumbGreenRightOf(page, card->mapTo(&page, QPoint(card->width(), 0)).x()), 0);
        expectCalm(rig.hoverSweep(&page, 1500, drawer.card()), drawer.name);
        expectMarked(rig.walkTabs(&page, 40, drawer.name), drawer.name);
        rig.press(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.card()->isVisible(); }, 2000))
            << drawer.name << " stays open after Escape";
        if (drawer.card()->isVisible()) rig.click(rightEntry(page, drawer.entryKey));
        // Closed, the thumb is back with its page number.
        rig.wait(300);
        EXPECT_GT(thumbGreenRightOf(page, 0), 400);
    }
    // The case card from the command bar's info entry.
    rig.click(entry(page.command()->start(), "v3.command.info.btm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisible(); }, 5000));
    rig.wait(300);
    rig.shot(QStringLiteral("%1-info").arg(n++, 2, 10, QLatin1Char('0')));
    expectCalm(rig.hoverSweep(&page, 1500, page.info()->card()), "info");
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.info()->card()->isVisible(); }, 2000))
        << "the case card stays open after Escape";
    // The language popup of the header.
    MyCustomPopupMenu* languages = page.header()->languages()->menu();
    rig.click(languages->button());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return languages->anchor()->isOpen() && !languages->entries().isEmpty(); }, 5000));
    rig.wait(200);
    rig.shot(QStringLiteral("%1-language-popup").arg(n++, 2, 10, QLatin1Char('0')), &page);
    for (QWidget* e : languages->entries()) {
        const Activity a = rig.rest(e);
        EXPECT_TRUE(a.calm()) << DesktopRig::describe(e).toStdString() << ": " << a.summary().toStdString();
    }
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !languages->anchor()->isOpen(); }, 2000))
        << "the popup stays after Escape";
}

// The completion dialog: Escape closes it; opened again, the pointer rests on its controls, Tab walks
// them, the code and the password are typed and Return confirms; the result is rested on and closed.
TEST_F(ProcessDesktop, CompletionDialogAndResultWorkWithTheKeyboard) {
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCase(page));
    // Every field to do, confirmed from the fields-to-sign drawer.
    ASSERT_NO_FATAL_FAILURE(confirmFromDrawer(page));
    // The dialog is made when a completion first opens.
    EXPECT_EQ(page.completeDialog(), nullptr);
    SigningComplete* dialog = nullptr;
    const auto openDialog = [&] {
        QWidget* complete = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (complete = entry(page.command()->end(), "v3.command.complete.btm")) &&
                       complete->isEnabled();
            },
            5000));
        rig.click(complete);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = page.completeDialog();
                return dialog && dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed;
            },
            20000))
            << lines.filter("SEVERE").join('\n').toStdString();
        rig.wait(300);
    };
    ASSERT_NO_FATAL_FAILURE(openDialog());
    rig.shot("01-complete-dialog");
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000))
        << "the dialog stays after Escape";
    if (dialog->isVisible()) rig.click(dialog->cancelButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));

    ASSERT_NO_FATAL_FAILURE(openDialog());
    expectCalm(rig.hoverSweep(&page, 1500, dialog->card()), "complete dialog");
    expectMarked(rig.walkTabs(&page, 30, "complete"), "complete dialog");
    // The keyboard reaches the code field, then the password, then the confirm button with Return.
    dialog->codeField()->setFocus();
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
    rig.type(code);
    EXPECT_EQ(dialog->codeField()->text(), code);
    rig.press(Qt::Key_Tab);
    for (int i = 0; i < 6 && QApplication::focusWidget() != dialog->passwordField(); ++i)
        rig.press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->passwordField());
    rig.type(kPassword);
    rig.shot("02-code-and-password-typed");
    for (int i = 0; i < 8 && QApplication::focusWidget() != dialog->confirmButton(); ++i)
        rig.press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->confirmButton());
    rig.shot("03-confirm-focused");
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("04-result");
    expectCalm(rig.hoverSweep(&page, 1500, dialog->card()), "result");
    expectMarked(rig.walkTabs(&page, 20, "result"), "result");
    dialog->closeResultButton()->setFocus();
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    rig.shot("05-signed-page");
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files).size(), 1);
}

// The error page of a case the platform refuses.
TEST_F(ProcessDesktop, ErrorPageStaysCalmAndShowsItsFocus) {
    sim->fault({{"path", "/api/v2/cases/case/case-qes-1/get"},
                {"errorCode", "A.PROCESS"},
                {"errorMessage", "Case locked"},
                {"times", 1}});
    SigningPage page;
    rig.show(&page, QSize(1200, 800));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.errorBody()->isVisible(); }, 20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(300);
    rig.shot("01-error-page");
    // The coded reason is on the page, not only in the warning icon's tooltip.
    EXPECT_TRUE(page.errorBody()->errorLineText()->isVisible());
    EXPECT_TRUE(page.errorBody()->errorLineText()->text().startsWith(QStringLiteral("[A.PROCESS")))
        << page.errorBody()->errorLineText()->text().toStdString();
    expectCalm(rig.hoverSweep(&page), "error page");
    const auto stops = rig.walkTabs(&page, 20, "error");
    for (const auto& s : stops)
        EXPECT_TRUE(s.marked()) << "error page: focus stop " << s.name.toStdString() << " changes "
                                << s.changedPixels;
}
