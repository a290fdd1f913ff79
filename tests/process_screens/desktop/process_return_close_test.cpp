// The process window's close and the return of what was signed, on the desktop rig against the simulator.
// A close during a return that then fails keeps the window and asks (stay, try the return again, keep a
// signed copy, leave), and each answer does what it says; a case whose returned document already holds the
// signer's signature in the field it still has to do opens with that field done, and "Completa" returns
// the case alone; one that holds another's signature there, whatever its /Reason says, opens with the field
// to do, on top and signed by a click. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/settings/installation_settings.h"
#include "model/store/process/store_service.h"
#include "process_screens/desktop/process_desktop_fixture.h"
#include "process_screens/signing_page/run_close_guard.h"
#include "process_screens/signing_page/run_close_question.h"
#include "support/fake_file_dialogs.h"
#include "support/process_field_placing.h"
#include "support/signing_test_support.h"
#include "viewkit/widgets/view_helpers.h"

using namespace velmora;
using namespace velmora::process;
using test::ProcessDesktop;

namespace {

const std::string kDocPut = "/api/v2/external/case/doc/put";
const QString kCasePut = QStringLiteral("/api/v2/external/case/put");
const QString kSign = QStringLiteral("/api/v2/signature/sign/cades");
const QString kOpen = QStringLiteral("/api/v2/signature/session/open");

QString returnedFolder(test::SimulatorProcess& sim) {
    return sim.stateFolder() + "/platform/cases/case-qes-1/returned/";
}

QStringList returnedDocuments(test::SimulatorProcess& sim) {
    return QDir(returnedFolder(sim)).entryList({"*.pdf"}, QDir::Files);
}

// The document the platform holds, signed once and valid.
void expectReturnedSignedOnce(test::SimulatorProcess& sim, const QString& outputDir) {
    const QStringList pdfs = returnedDocuments(sim);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    const test::PdfsigReport verdicts = test::pdfsig(returnedFolder(sim) + pdfs[0]);
    test::writeFile(outputDir + "/returned-pdfsig.txt", verdicts.output.toUtf8());
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
}

QString noticeText(RunCloseGuard* guard) {
    return guard->notice()->findChild<QLabel*>("RunCloseText")->text();
}

}  // namespace

// LC-QES-1, the platform refusing every return of the signed document (each a moment late). The window
// closed while the return is under way holds, and its notice promises nothing it will not do. The return
// fails: the window stays, shows the failure and asks, with the return to try again focused. Escape
// stays; a close after the failed return asks the same at once; the return tried again goes through, with
// no code and nothing signed twice, and the window closes by itself.
TEST_F(ProcessDesktop, AWindowClosedDuringAReturnThatFailsStaysAndAsks) {
    test::FakeFileDialogs dialogs;
    SigningPage page;
    auto* guard = new RunCloseGuard(&page);
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-QES-1", QSize(1280, 800), dialog));
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
    sim->clearRequests();
    sim->fault({{"path", kDocPut}, {"delayMs", 2500}, {"errorCode", "D.DOWN"}});
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->requestsTo(QString::fromStdString(kDocPut)) > 0; }, 30000))
        << lines.filter("SEVERE").join('\n').toStdString();

    rig.closeLikeTheWindowManager(&page);
    EXPECT_TRUE(guard->closeHeld());
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(guard->notice()->isVisible());
    EXPECT_EQ(noticeText(guard), lt("v3.complete.closing"));
    rig.wait(300);
    rig.shot("01-close-held-during-the-return");

    RunCloseQuestion* question = guard->question();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 30000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(400);
    rig.shot("02-return-failed-the-window-asks");
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(guard->notice()->isVisible());
    EXPECT_TRUE(question->failureLine()->isVisible());
    EXPECT_TRUE(question->failureLine()->text().contains("[A.PUTDOC]"))
        << question->failureLine()->text().toStdString();
    for (QPushButton* choice :
         {question->stayButton(), question->retryButton(), question->copyButton(), question->leaveButton()})
        EXPECT_TRUE(choice->isVisible()) << choice->objectName().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), question->retryButton());
    // The window was closing: the run offered no folder for its save.
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(returnedDocuments(*sim).isEmpty());

    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question->isVisible(); }, 3000));
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(guard->closeHeld());
    rig.wait(300);
    rig.shot("03-stayed");

    // A close after the failed return asks at once.
    rig.closeLikeTheWindowManager(&page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 3000));
    EXPECT_FALSE(guard->notice()->isVisible());
    rig.wait(300);
    rig.shot("04-closed-again-the-window-asks");

    // The platform takes the document now: the return tried again goes through and the window closes.
    sim->clearFaults();
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 60000))
        << lines.filter("SEVERE").join('\n').toStdString();
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(sim->requestsTo(kSign), 1);
    EXPECT_EQ(sim->requestsTo(kOpen), 1);
    EXPECT_EQ(sim->requestsTo(kCasePut), 1);
    ASSERT_NO_FATAL_FAILURE(expectReturnedSignedOnce(*sim, rig.outputDir()));
    EXPECT_TRUE(dialogs.calls.empty());
}

// The same failed return with the window closed after it, answered two ways: a signed copy kept in the
// folder the person picks (valid in pdfsig; the window then closes), or leaving without returning (the
// window closes; the platform holds nothing, and no temporary signed copy is left).
TEST_F(ProcessDesktop, TheQuestionKeepsASignedCopyOrLeavesAsItSays) {
    for (const QString& answer : {QStringLiteral("copy"), QStringLiteral("leave")}) {
        SCOPED_TRACE(answer.toStdString());
        if (answer == "leave") restartProgram();
        test::FakeFileDialogs dialogs;
        const QString folder = emptySignedFolder();
        // The run's own save declined; the copy's folder picked.
        dialogs.answer(std::nullopt);
        dialogs.answer(folder);
        SigningPage page;
        auto* guard = new RunCloseGuard(&page);
        SigningComplete* dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-QES-1", QSize(1280, 800), dialog));
        ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
        sim->fault({{"path", kDocPut}, {"errorCode", "D.DOWN"}});
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 60000))
            << lines.filter("SEVERE").join('\n').toStdString();
        ASSERT_EQ(dialogs.calls.size(), 1u);

        rig.closeLikeTheWindowManager(&page);
        RunCloseQuestion* question = guard->question();
        ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 3000));
        EXPECT_TRUE(page.isVisible());
        rig.wait(300);
        rig.shot("01-" + answer + "-asked");
        rig.click(answer == "copy" ? question->copyButton() : question->leaveButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 30000))
            << lines.filter("SEVERE").join('\n').toStdString();
        EXPECT_TRUE(returnedDocuments(*sim).isEmpty());
        EXPECT_TRUE(QDir(StoreService::instance().sandboxTemporaries()).entryList(QDir::Files).isEmpty());
        const QStringList kept = QDir(folder).entryList({"*.pdf"}, QDir::Files);
        if (answer == "leave") {
            EXPECT_EQ(dialogs.calls.size(), 1u);
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        EXPECT_EQ(dialogs.calls.size(), 2u);
        ASSERT_EQ(kept, QStringList{"contratto-signed.pdf"});
        const test::PdfsigReport verdicts = test::pdfsig(folder + "/" + kept[0]);
        test::writeFile(rig.outputDir() + "/kept-copy-pdfsig.txt", verdicts.output.toUtf8());
        ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
        EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
        test::runTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", folder + "/" + kept[0],
                                   rig.outputDir() + "/02-kept-copy-page"});
    }
}

// The signed document's return went through while its answer was lost, and the program ended before the
// case was returned: the platform holds the document with the signature in the field the case still has
// to do. The next start shows that field signed, with no field left to sign, and "Completa" offers the
// return alone; it returns the case with no code, no signature and no document put.
TEST_F(ProcessDesktop, AFieldToDoAlreadySignedOpensDoneAndCompletaReturnsTheCase) {
    {
        test::FakeFileDialogs dialogs;
        SigningPage page;
        SigningComplete* dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-QES-1", QSize(1280, 800), dialog));
        ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
        sim->fault({{"path", kDocPut}, {"times", 1}, {"drop", true}});
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 60000))
            << lines.filter("SEVERE").join('\n').toStdString();
        ASSERT_EQ(returnedDocuments(*sim).size(), 1);
    }
    restartProgram();
    test::FakeFileDialogs dialogs;
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    sim->clearRequests();
    EXPECT_TRUE(FieldService::instance().fieldsToSign.isEmpty());
    EXPECT_TRUE(todoViews(page).isEmpty());
    EXPECT_EQ(FieldService::instance().fieldsCompleted.size(), 1);
    // Nothing left to sign: the wizard leads nowhere and does not show.
    for (const PdfViewerButtomThumb* wizard : page.findChildren<PdfViewerButtomThumb*>())
        EXPECT_FALSE(wizard->isVisible() && wizard->shown());
    QWidget* complete = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            complete = test::commandEntry(page.command()->end(), "v3.command.complete.btm");
            return complete && complete->isEnabled();
        },
        10000));
    rig.wait(300);
    rig.shot("01-next-start-the-field-is-done");

    rig.click(complete);
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed; }, 20000));
    EXPECT_TRUE(dialog->returnOnly());
    EXPECT_FALSE(dialog->codeField()->isVisible());
    rig.wait(300);
    rig.shot("02-completa-offers-the-return");
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("03-case-returned");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(sim->requestsTo(kOpen), 0);
    EXPECT_EQ(sim->requestsTo(kSign), 0);
    EXPECT_EQ(sim->requestsTo(QString::fromStdString(kDocPut)), 0);
    EXPECT_EQ(sim->requestsTo(kCasePut), 1);
    ASSERT_NO_FATAL_FAILURE(expectReturnedSignedOnce(*sim, rig.outputDir()));
}

// The two-signer case. The first signer, with her qualified certificate, also signs over the second
// signer's field with his name as the /Reason. His start opens with that field to do: its view lies on top
// of the signature over it, the pointer's click confirms it, and his own seal signature completes the case.
TEST_F(ProcessDesktop, AnotherSignersSignatureOverAFieldToDoLeavesItToDoAndReachable) {
    {
        test::FakeFileDialogs dialogs;
        answerSignedFolder(dialogs);
        SigningPage first;
        ASSERT_NO_FATAL_FAILURE(openCaseOf(first, "LC-TWO-1", QSize(1200, 800)));
        // Over his field (72, 500, 200 x 60 on the contract's first page), signed naming him.
        test::placeProcessField(1, viewer()->transformation().m11(), 500);
        SignerBean::instance().givenName = QStringLiteral("Luca");
        SignerBean::instance().surname = QStringLiteral("Neri");
        ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, first, rig));
        ASSERT_NO_FATAL_FAILURE(signInDialog(first.completeDialog()));
        EXPECT_TRUE(SignerBean::instance().session.success)
            << SignerBean::instance().session.errorCode.toStdString();
    }
    restartProgram();
    InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage second;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(second, "LC-TWO-2", QSize(1200, 800)));
    EXPECT_TRUE(lines.filter(QStringLiteral("SRV.MULTIDOC.TODO.SIGNED|DONE")).isEmpty());
    ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 1);
    const QList<FieldPage*> todo = todoViews(second);
    ASSERT_EQ(todo.size(), 1);
    // The signature over it shows too (its view made a moment later than the field's), beneath: what the
    // pointer finds at the field's centre is its view.
    const QPoint centre = todo[0]->mapToGlobal(todo[0]->rect().center());
    const auto onScreen = [](QWidget* view) { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
    const auto signedViews = [&] {
        int n = 0;
        for (FieldPage* view : second.findChildren<FieldPage*>())
            if (view->isVisible() && view->field()->state == FieldState::completed &&
                onScreen(view).contains(centre))
                ++n;
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return signedViews() == 1; }, 5000)) << signedViews();
    QWidget* under = QApplication::widgetAt(centre);
    EXPECT_TRUE(under == todo[0] || todo[0]->isAncestorOf(under))
        << (under ? under->metaObject()->className() : "nothing");
    rig.shot("01-his-field-to-do-over-anothers-signature");

    sim->clearRequests();
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, second, rig));
    rig.wait(300);
    rig.shot("02-confirmed-by-a-click");
    SigningComplete* dialog = second.completeDialog();
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(QStringLiteral("luca.neri"))).isEmpty(); },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->hasFocus(); }, 3000));
    rig.type(code);
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("03-his-own-signature-completes-the-case");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(sim->requestsTo(kSign), 1);
    EXPECT_EQ(sim->requestsTo(kCasePut), 1);
}
