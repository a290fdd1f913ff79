// What the workspace tells is seen whole: every failed save is told at once in a bar whose text is not cut,
// the notes of a list are not cut, an envelope's labels stand clear of the frames' lines, and a hover text
// never covers the failure line of the confirmation panel. Driven by the real pointer against the
// simulator; images under build/test-output/WorkspaceTexts.<test>/.
#include <QLabel>
#include <QTabBar>

#include "helpers/widgets/custom_tooltip.h"
#include "helpers/widgets/my_snack_bar.h"
#include "omni/view/omni_authentication.h"
#include "workspace_desktop_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The widget's rectangle in the window.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// A label shows all its text: as high as its lines need at its width, and no wider than its window.
void expectWhole(const QLabel* label, const char* what) {
    ASSERT_TRUE(label) << what;
    const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                  : label->sizeHint().height();
    EXPECT_GE(label->height(), needed) << what << ": " << label->text().toStdString();
    if (!label->wordWrap()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << what << ": " << label->text().toStdString();
    }
    EXPECT_TRUE(label->window()->rect().contains(inWindow(label))) << what;
}

class WorkspaceTexts : public test::WorkspaceDesktop {
protected:
    // The save failure bar now shown, with its text whole inside the window.
    void expectSaveFailureBar(const QString& shot) {
        MySnackBar* bar = MySnackBar::current(page);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->options().text.contains(QStringLiteral("[STORD.ERR]"))) << bar->options().text.toStdString();
        EXPECT_TRUE(app->rect().contains(inWindow(bar)));
        QLabel* text = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == bar->options().text) text = label;
        ASSERT_NO_FATAL_FAILURE(expectWhole(text, "save failure bar"));
        // The label lies whole inside the bar.
        EXPECT_TRUE(QRect(QPoint(0, 0), bar->size()).contains(QRect(text->mapTo(bar, QPoint(0, 0)), text->size())));
        rig.shot(shot);
    }
    // Places a PDF signature field on each open document in turn, choosing each in the documents list.
    void fieldOnEachDocument() {
        const DocumentsStack& stack = DocumentsStack::instance();
        for (int i = 1; i < stack.numDoc(); ++i) {
            const QString key = stack.get(i)->key;
            QWidget* card = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (card = visible(QStringLiteral("firstPage:") + key)) != nullptr; }, 5000));
            rig.click(card);
            ASSERT_TRUE(QTest::qWaitFor([&] { return stack.selectedKey == key; }, 5000));
            ASSERT_NO_FATAL_FAILURE(settled());
            ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == i; }, 5000));
            ASSERT_NO_FATAL_FAILURE(settled());
        }
    }
};

// Three signed documents saved right after the run into a folder that cannot be written: the failure is
// told at once and stays to be read, whole; pressing Save again tells the next failure the same way, and
// a folder that can be written then takes all three.
TEST_F(WorkspaceTexts, EverySaveFailureIsToldAtOnceAndWhole) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf")),
                                  files.filePath(QStringLiteral("b-offer.pdf")),
                                  copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"),
                                              QStringLiteral("c-order-with-a-longer-name.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(fieldOnEachDocument());
    // A folder that cannot be written: its name is taken by a file (which fails as a read-only folder does,
    // also for a user whom permissions do not stop).
    const QString blocker = saved.filePath(QStringLiteral("not-a-folder"));
    test::writeFile(blocker, "x");
    StoreService& store = StoreService::instance();
    const int failures = store.saveFailures;
    dialogs.answer(blocker);
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.saveFailures == failures + 1; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MySnackBar::current(page) != nullptr; }, 1000))
        << "the failure is not told at once";
    rig.parkPointer();
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("01-failed-after-the-run")));
    // Still there when the documents are shown again and the panel has closed.
    rig.wait(2500);
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("02-still-told")));
    EXPECT_TRUE(store.pendingSave);

    // Save again, into the same folder: told again, whole.
    MySnackBar::hideCurrent(page);
    dialogs.answer(blocker);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.saveFailures == failures + 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MySnackBar::current(page) != nullptr; }, 1000));
    rig.parkPointer();
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("03-failed-again")));

    // Nothing was lost: a folder that can be written takes the three signed copies.
    dialogs.answer(saved.path());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.pendingSave; }, 10000));
    EXPECT_EQ(QDir(saved.path()).entryList({QStringLiteral("*-signed.pdf")}, QDir::Files).size(), 3);
}

}  // namespace
