// A person who uses only the keyboard: logs in, opens a document, places a signature field, signs with the
// one-time code and saves the signed copy, every key through the X server. An image per step under
// build/test-output/WorkspaceKeyboard.<test>/.
#include <QDir>
#include <QProcess>
#include <QPushButton>

#include "shell/desktop/workspace_desktop_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspaceKeyboard : public test::WorkspaceDesktop {
protected:
    // The keyboard is on the visible toolbar entry of this tour step.
    bool focusOn(const QString& step) const {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->isVisible() && focus->objectName() == OmniOnboarding::focusName(step);
    }
    // ... and stays there for a second, while the toolbar follows the controller's later states.
    bool focusStaysOn(const QString& step) {
        for (int ms = 0; ms < 1000; ms += 50) {
            if (!focusOn(step)) return false;
            rig.wait(50);
        }
        return focusOn(step);
    }
    static std::string describeFocus() {
        return "focus on " + test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    }
};

TEST_F(WorkspaceKeyboard, LogsInOpensPlacesAFieldSignsAndSavesWithTheKeyboardAlone) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    rig.shot("01-login");
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard("02"));
    rig.shot("03-workspace");

    // Open a document: the toolbar's open entry with Space; the file dialog answers.
    dialogs.answerFiles(QStringList{files.filePath(QStringLiteral("a-contract.pdf"))});
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.upload"), Qt::Key_Space));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShown(1); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    // The toolbar was built again with the document's entries; the keyboard stays on the entry pressed.
    EXPECT_TRUE(focusStaysOn(QStringLiteral("onboard.omni.top.upload"))) << describeFocus();
    rig.shot("04-document-open");

    // Place a signature field: the field entry with Return.
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.addfield"), Qt::Key_Return));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_TRUE(focusStaysOn(QStringLiteral("onboard.omni.top.addfield"))) << describeFocus();
    rig.shot("05-field-placed");

    // Sign: the complete entry with Return; the panel takes the code on its field and Return confirms.
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.complete"), Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::authentication; }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return codeField() && QApplication::focusWidget() == codeField(); }, 5000));
    rig.type(otp());
    rig.shot("06-code-typed");
    dialogs.answer(std::nullopt);  // the save dialog that follows the run is cancelled: the copy waits
    dialogs.answer(std::nullopt);
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    rig.wait(300);
    rig.shot("07-signed");
    // A panel that stays on its result closes from the keyboard: Tab to its button, Return.
    if (page->authentication()->shownStage() == AuthPanelStage::completed) {
        auto* close = page->authentication()->findChild<QPushButton*>(QStringLiteral("close"));
        ASSERT_TRUE(close);
        ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* focus) { return focus == close; }));
        rig.shot("07b-close-focused");
        rig.press(Qt::Key_Return);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 10000));

    // Save: the save entry with Return; the save dialog of the one document answers.
    ASSERT_NO_FATAL_FAILURE(settled());
    dialogs.answers.clear();
    dialogs.answer(saved.filePath(QStringLiteral("a-contract-signed.pdf")));
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.save"), Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("08-saved");
    const QStringList outputs = QDir(saved.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(outputs.size(), 1) << outputs.join(' ').toStdString();
    QProcess pdfsig;
    pdfsig.start(QStringLiteral("pdfsig"), {QDir(saved.path()).filePath(outputs.first())});
    ASSERT_TRUE(pdfsig.waitForFinished(30000));
    EXPECT_TRUE(
        QString::fromUtf8(pdfsig.readAllStandardOutput()).contains(QStringLiteral("Signature is Valid")));
}

}  // namespace
