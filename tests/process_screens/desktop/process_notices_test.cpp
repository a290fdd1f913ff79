// What the process interface tells, on the desktop rig against the simulator, where a run ends otherwise
// than completed or has not begun: a case of several PDFs of which two cannot be signed, the check of a
// PDF of many signatures before any code is sent, the close question when only the case's return failed,
// the end of a run of several documents, and the log of a whole run and of a later start of the program,
// which holds no contact in clear.
// Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <map>

#include "core/localization/errors.h"
#include "core/platform/browser_opener.h"
#include "core/utils/utils.h"
#include "process_screens/desktop/process_desktop_fixture.h"
#include "process_screens/signing_page/run_close_guard.h"
#include "process_screens/signing_page/run_close_question.h"
#include "support/log_contacts.h"
#include "support/program_second_start.h"
#include "support/recording_browser.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"
#include "viewkit/widgets/view_helpers.h"

using namespace velmora;
using namespace velmora::process;

namespace {

const QString kCasePut = QStringLiteral("/api/v2/external/case/put");
const QString kDocPut = QStringLiteral("/api/v2/external/case/doc/put");
const QString kSendOtp = QStringLiteral("/api/v2/authentication/session/otp/send");
const QString kOpen = QStringLiteral("/api/v2/signature/session/open");

QByteArray fixture(const char* name) {
    return test::readFile(test::fixturePath(QString::fromLatin1(name)));
}

class ProcessNotices : public test::ProcessDesktop {
protected:
    // LC-MANY-1: five PDFs, a field on each, the third damaged so that viewers may show it differently and
    // the fourth with an owner password. LC-TRIO-1: three PDFs that sign, a field on each. LC-LARGE-1: one
    // PDF of 300 signatures, whose check takes a while.
    static void SetUpTestSuite() {
        ProcessDesktop::SetUpTestSuite();
        const QByteArray plain = fixture("pdf/minimal-1.4-classic-xref.pdf");
        const QByteArray writer = fixture("pdf/libreoffice-writer.pdf");
        sim->addCase(QStringLiteral("LC-MANY-1"), QStringLiteral("case-many-1"),
                     {{QStringLiteral("contratto.pdf"), plain},
                      {QStringLiteral("allegato-a.pdf"), writer},
                      {QStringLiteral("danneggiato.pdf"), fixture("pdf/damaged-header-split-by-comment.pdf")},
                      {QStringLiteral("protetto.pdf"), fixture("pdf/encrypted-owner-only-aes256.pdf")},
                      {QStringLiteral("allegato-b.pdf"), plain}},
                     true);
        sim->addCase(QStringLiteral("LC-TRIO-1"), QStringLiteral("case-trio-1"),
                     {{QStringLiteral("contratto.pdf"), plain},
                      {QStringLiteral("allegato-a.pdf"), writer},
                      {QStringLiteral("allegato-b.pdf"), plain}},
                     true);
        // Made once for the tests that run side by side: each writes its own and the first one in place wins.
        const QString many = test::testOutputDir(QStringLiteral("ProcessNotices")) + "/300-signatures.pdf";
        if (!QFile::exists(many)) {
            const QString mine =
                many + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
            test::runTool(QStringLiteral("python3"),
                          {test::fixturePath(QStringLiteral("signed-pdf/make_analysis_pdfs.py")),
                           QStringLiteral("--many"), QStringLiteral("300"), mine});
            if (!QFile::rename(mine, many)) QFile::remove(mine);
        }
        sim->addCase(QStringLiteral("LC-LARGE-1"), QStringLiteral("case-large-1"),
                     {{QStringLiteral("firme.pdf"), test::readFile(many)}});
        // LC-LARGE-2: one PDF of 600 signatures, whose check takes some seconds, to be left during it.
        const QString larger = test::manySignaturesPdf(600);
        ASSERT_FALSE(larger.isEmpty());
        sim->addCase(QStringLiteral("LC-LARGE-2"), QStringLiteral("case-large-2"),
                     {{QStringLiteral("firme.pdf"), test::readFile(larger)}});
    }

    // LC-LARGE-2 shown, its field confirmed and "Completa" pressed: the dialog while the check runs.
    void startLargeCheck(SigningPage& page, SigningComplete*& dialog) {
        ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-LARGE-2", QSize(1280, 800)));
        ASSERT_NO_FATAL_FAILURE(confirmFromDrawer(page));
        QWidget* complete = completeEntry(page);
        ASSERT_NE(complete, nullptr);
        sim->clearRequests();
        rig.click(complete);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (dialog = page.completeDialog()) && dialog->isVisible() && dialog->checkingShown();
            },
            10000));
    }

    // "Completa", once it may be pressed.
    QWidget* completeEntry(SigningPage& page) {
        QWidget* complete = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                complete = test::commandEntry(page.command()->end(), "v3.command.complete.btm");
                return complete && complete->isEnabled();
            },
            5000);
        return complete;
    }

    // No line of this test's log holds a contact of the simulator's users in clear.
    void expectNoContactLogged() {
        const QStringList contacts = test::simulatorContacts(sim->stateFolder());
        EXPECT_GE(contacts.size(), 4) << contacts.join(' ').toStdString();
        const QStringList found = test::linesWithContacts(lines.join('\n'), contacts);
        test::writeFile(rig.outputDir() + "/contacts-found.txt", found.join('\n').toUtf8());
        EXPECT_TRUE(found.isEmpty()) << found.size() << " lines, the first: " << found.value(0).toStdString();
    }

    // The case of launch `code` shown, every field confirmed from the drawer and "Completa" pressed: its
    // dialog (`dialog`) once it has reached `opensAs`.
    void completeEveryField(SigningPage& page, const QString& code, SigningComplete*& dialog,
                            CompleteStatusType opensAs = CompleteStatusType::analyzed) {
        ASSERT_NO_FATAL_FAILURE(openCaseOf(page, code, QSize(1280, 800)));
        ASSERT_NO_FATAL_FAILURE(confirmFromDrawer(page));
        QWidget* complete = completeEntry(page);
        ASSERT_NE(complete, nullptr);
        rig.click(complete);
        dialog = page.completeDialog();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dialog->isVisible() && dialog->status() == opensAs; }, 30000));
    }

    // The case as the platform holds it after the last put.
    test::SimulatorProcess::Json returnedCase(const QString& caseUuid) {
        QFile file(sim->stateFolder() + "/platform/cases/" + caseUuid + "/returned/case.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        return test::SimulatorProcess::Json::parse(bytes.constBegin(), bytes.constEnd());
    }
};

}  // namespace

// LC-MANY-1: before any code is sent the damaged and the protected PDF are named with why; the three others
// sign and go back. The end never says the case is completed: it names the two left unsigned and why, says
// to ask the case's sender for copies that can be signed, what the platform received, and offers the way
// back to the calling system. The platform holds the case with the signer "SENT", her fields on the two
// "TODO" and the others "COMPLETED", and the simulator prints that state. "Completa" then stays off, saying
// why. At a later start the two fields are to do again; "Completa" checks them, sends no code and tells the
// same end, with what the platform holds from the first start.
TEST_F(ProcessNotices, ACaseWithTwoRefusedPdfsAmongOthersNeverEndsCompleted) {
    test::RecordingBrowser browser;
    BrowserOpener::setForTests(&browser);
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(completeEveryField(page, "LC-MANY-1", dialog));
    ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 5);
    rig.wait(400);
    rig.shot("01-two-refused-named-code-asked");
    EXPECT_TRUE(dialog->failureRow()->text().contains("danneggiato.pdf: "))
        << dialog->failureRow()->text().toStdString();
    EXPECT_TRUE(dialog->failureRow()->text().contains("protetto.pdf: "))
        << dialog->failureRow()->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
    rig.press(Qt::Key_Return);
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (board.completeStatus == CompleteStatusType::completed &&
                    dialog->returnPanel()->isVisible() && board.pageWaiting == PageWaitingType::none) ||
                   dialog->status() == CompleteStatusType::failure;
        },
        90000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(400);
    rig.shot("02-end-names-the-two-and-what-to-do");
    ASSERT_EQ(board.completeStatus, CompleteStatusType::completed)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_TRUE(dialog->refusedEnd());
    const QString title = dialog->card()->findChild<MyText*>("CompleteTitle")->text();
    EXPECT_EQ(title, lt("v3.complete.refused.title"));
    EXPECT_NE(title, lt("v3.complete.qes.completed.title"));
    QString end = dialog->returnText()->text();
    for (const QString& part :
         QStringList{lt("v3.complete.refused.lead"), QStringLiteral("danneggiato.pdf: "),
                     QStringLiteral("protetto.pdf: "), lt("v3.complete.refused.todo"),
                     LocaleService::translateParams("v3.complete.refused.held",
                                                    {"contratto.pdf, allegato-a.pdf, allegato-b.pdf"})})
        EXPECT_TRUE(end.contains(part.toHtmlEscaped())) << part.toStdString() << "\n" << end.toStdString();
    EXPECT_TRUE(dialog->backButton()->isVisible());
    EXPECT_TRUE(dialog->closeResultButton()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog->closeResultButton());
    // The way back says it tells the calling system the case is not completed, and opens its address for a
    // failure: the case stays open for the signer.
    EXPECT_TRUE(end.contains(lt("v3.complete.refused.back").toHtmlEscaped())) << end.toStdString();
    rig.click(dialog->backButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 5000));
    EXPECT_EQ(browser.opened.value(0).toString(), "http://127.0.0.1/velmora/return/failed");
    EXPECT_EQ(browser.opened.size(), 1);

    // What the platform holds: the signer not completed, her fields on the two PDFs still to do.
    const auto held = returnedCase("case-many-1");
    test::writeFile(rig.outputDir() + "/returned-case.json", QByteArray::fromStdString(held.dump(2)));
    ASSERT_TRUE(held.contains("recipients"));
    const auto& signer = held["recipients"]["signers"][0];
    EXPECT_EQ(signer["status"], "SENT");
    std::map<std::string, std::string> fieldStatus;
    for (const auto& field : signer["fields"]["signFields"])
        fieldStatus[field["documentId"]] = field["status"];
    EXPECT_EQ(fieldStatus, (std::map<std::string, std::string>{{"d-1", "COMPLETED"},
                                                               {"d-2", "COMPLETED"},
                                                               {"d-3", "TODO"},
                                                               {"d-4", "TODO"},
                                                               {"d-5", "COMPLETED"}}));
    EXPECT_EQ(held["recipients"]["currentId"], "giulia.verdi");
    const QString console = sim->console();
    test::writeFile(rig.outputDir() + "/simulator-console.txt", console.toUtf8());
    EXPECT_TRUE(
        console.contains("CASE case-many-1 SIGNER giulia.verdi SENT fields COMPLETED 3 TODO 2: "
                         "d-3 danneggiato.pdf, d-4 protetto.pdf"))
        << console.toStdString();

    rig.click(dialog->closeResultButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    rig.wait(400);
    // "Completa" does not start the same refusal again; its tooltip says why.
    QWidget* complete = test::commandEntry(page.command()->end(), "v3.command.complete.btm");
    ASSERT_NE(complete, nullptr);
    EXPECT_FALSE(SigningConfCommand::instance().commandEnd.last().enabled);
    EXPECT_EQ(SigningConfCommand::instance().commandEnd.last().tooltipKey,
              "v3.command.complete.btm.refused.tooltip");
    const qsizetype asked = lines.filter("BLC.SGN.COMPLETE.DO ").size();
    rig.moveTo(complete);
    rig.wait(1500);
    rig.shot("03-closed-completa-off-saying-why");
    rig.click(complete);
    rig.wait(500);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(lines.filter("BLC.SGN.COMPLETE.DO ").size(), asked);
    rig.parkPointer();
    expectNoContactLogged();

    // A later start: the two fields to do again, and the same end without any code.
    restartProgram();
    BrowserOpener::setForTests(&browser);
    SigningPage later;
    sim->clearRequests();
    SigningComplete* again = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        completeEveryField(later, "LC-MANY-1", again, CompleteStatusType::notprocessable));
    ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 2);
    rig.wait(400);
    rig.shot("04-later-start-the-same-end");
    EXPECT_TRUE(again->refusedEnd());
    EXPECT_TRUE(again->nothingToSign());
    EXPECT_TRUE(again->backButton()->isVisible());
    EXPECT_FALSE(again->confirmButton()->isVisible());
    end = again->returnText()->text();
    for (const QString& part :
         QStringList{MessageErrors::signing("DOCUMENT.REFUSED"), lt("v3.complete.refused.todo"),
                     LocaleService::translateParams("v3.complete.refused.held",
                                                    {"contratto.pdf, allegato-a.pdf, allegato-b.pdf"})})
        EXPECT_TRUE(end.contains(part.toHtmlEscaped())) << part.toStdString() << "\n" << end.toStdString();
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
    EXPECT_EQ(sim->requestsTo(kOpen), 0);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again->isVisible(); }, 5000));
    rig.wait(300);
    EXPECT_FALSE(SigningConfCommand::instance().commandEnd.last().enabled);
    expectNoContactLogged();
    BrowserOpener::setForTests(nullptr);
}

// LC-LARGE-1, a PDF of 300 signatures: "Completa" pressed twice from the keyboard runs one check, and the
// dialog stays. While the check runs, the dialog says that the documents are being checked, names the one at
// hand and runs its bar, with the keyboard in it; no code panel shows and no code has been sent. Once the
// check is over the code is sent and asked for.
TEST_F(ProcessNotices, TheCheckOfALargePdfShowsItselfAndRunsOnce) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-LARGE-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmFromDrawer(page));
    QWidget* complete = completeEntry(page);
    ASSERT_NE(complete, nullptr);
    sim->clearRequests();
    complete->setFocus(Qt::TabFocusReason);
    rig.press(Qt::Key_Return);
    rig.press(Qt::Key_Return);
    SigningComplete* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = page.completeDialog()) && dialog->isVisible() && dialog->checkingShown(); },
        10000));
    rig.shot("01-checking");
    EXPECT_TRUE(dialog->returnText()->text().contains(lt("v3.complete.checking.text").toHtmlEscaped()))
        << dialog->returnText()->text().toStdString();
    EXPECT_TRUE(dialog->returnText()->text().contains("firme.pdf"))
        << dialog->returnText()->text().toStdString();
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    EXPECT_EQ(dialog->progressBar()->maximum(), 0);
    EXPECT_FALSE(dialog->codeField()->isVisible());
    EXPECT_FALSE(dialog->inputsPanel()->isVisible());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled() && dialog->dialogState()->confirmEnabled);
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog)
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::analyzed; }, 60000));
    rig.wait(300);
    rig.shot("02-code-sent-and-asked");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->codeField()->isVisible());
    EXPECT_EQ(sim->requestsTo(kSendOtp), 1);
    EXPECT_EQ(lines.filter("SRV.MULTIDOC.CHECK").size(), 1)
        << lines.filter("SRV.MULTIDOC.CHECK").join('\n').toStdString();
    test::writeFile(rig.outputDir() + "/checks.txt",
                    lines.filter("SRV.MULTIDOC.CHECK").join('\n').toUtf8() + "\n" +
                        lines.filter("BLC.SGN.COMPLETE.DO").join('\n').toUtf8());
}

// LC-QES-1 with the platform failing the return: refusing the completed case in its own words, answering
// its put with an error status (500), answering it only after the call gave up (the case reached it), or
// answering the signed document's put with 503. The window closed then asks and says what the platform
// answered: after a refusal or an error status, what it holds and what it did not take (with the status);
// when no answer came in time, that it may not hold the case, never as a fact. Nothing says no answer came
// when one did. Tried again, the return goes through (the case held already is not put again) and the
// window closes.
TEST_F(ProcessNotices, TheCloseQuestionTellsWhatThePlatformAnswered) {
    using Json = test::SimulatorProcess::Json;
    const QString name = QStringLiteral("contratto.pdf");
    // Texts by their keys: they are translated once the case has set the language.
    struct Case {
        const char* name;
        QString path;
        Json fault;
        const char* title;
        const char* held;
        QStringList heldValues;
        const char* way;
        QString failure;
        int docPuts;   // in all, the try again's included
        int casePuts;  // likewise
    };
    const Case cases[] = {
        {"refused",
         kCasePut,
         {{"errorCode", "P.REFUSED"}},
         "v3.complete.closing.question.title.case",
         "v3.complete.closing.question.held.case",
         {name},
         "v3.complete.closing.question.way.case",
         "[A.PUTPROC]",
         1,
         2},
        {"error status",
         kCasePut,
         {{"httpStatus", 500}},
         "v3.complete.closing.question.title.case",
         "v3.complete.closing.question.held.case.error",
         {name, "500"},
         "v3.complete.closing.question.way.case",
         "[A.PUTPROC]",
         1,
         2},
        {"late answer",
         kCasePut,
         {{"delayMs", 30000}},
         "v3.complete.closing.question.title.case.unsettled",
         "v3.complete.closing.question.held.case.unsettled",
         {name},
         "v3.complete.closing.question.way.case",
         "[A.PUTPROC]",
         1,
         1},
        {"document refused with an error status",
         kDocPut,
         {{"httpStatus", 503}},
         "v3.complete.closing.question.title",
         "v3.complete.closing.question.held.documents.error",
         {"503", name},
         "v3.complete.closing.question.way.documents",
         "[A.PUTDOC]",
         2,
         1},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            // A new start over the cases as the simulator first made them.
            endProgram();
            test::resetServices();
            startProgram(true);
        }
        first = false;
        test::FakeFileDialogs dialogs;
        answerSignedFolder(dialogs);
        SigningPage page;
        auto* guard = new RunCloseGuard(&page);
        SigningComplete* dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-QES-1", QSize(1280, 800), dialog));
        Json fault = c.fault;
        fault["path"] = c.path.toStdString();
        sim->fault(fault);
        // The simulator counts from here: earlier tests of the same run may have put documents too.
        sim->clearRequests();
        ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog->status() == CompleteStatusType::failure &&
                       GlobalSigningState::instance().pageWaiting == PageWaitingType::none;
            },
            90000))
            << lines.filter("SEVERE").join('\n').toStdString();
        EXPECT_EQ(sim->requestsTo(kDocPut), 1);
        rig.closeLikeTheWindowManager(&page);
        RunCloseQuestion* question = guard->question();
        ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 10000));
        rig.wait(400);
        rig.shot(QStringLiteral("close-question-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        EXPECT_EQ(question->findChild<QLabel*>("RunCloseQuestionTitle")->text(), lt(c.title));
        EXPECT_EQ(
            question->findChild<QLabel*>("RunCloseQuestionText")->text(),
            LocaleService::translateParams(QString::fromLatin1(c.held), c.heldValues) + " " + lt(c.way));
        EXPECT_TRUE(question->failureLine()->text().contains(c.failure))
            << question->failureLine()->text().toStdString();
        EXPECT_TRUE(question->retryButton()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), question->retryButton());
        // Tried again, what is owed goes back and the window closes.
        sim->clearFaults();
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 60000))
            << lines.filter("SEVERE").join('\n').toStdString();
        EXPECT_EQ(sim->requestsTo(kDocPut), c.docPuts);
        EXPECT_EQ(sim->requestsTo(kCasePut), c.casePuts);
        EXPECT_EQ(returnedCase("case-qes-1")["recipients"]["signers"][0]["status"], "COMPLETED");
    }
}

// LC-LARGE-2, a PDF of 600 signatures: the check shows Cancel beside its progress, in the interface's
// language. Cancel pressed during the check closes the dialog at once and ends the check: its work leaves
// the pool, no code is sent, the page is as before "Completa" (which may be pressed again), and the log
// says the check stopped.
TEST_F(ProcessNotices, CancelDuringTheCheckOfALargePdfEndsItAndSendsNoCode) {
    SigningPage page;
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(startLargeCheck(page, dialog));
    QPushButton* cancel = dialog->cancelButton();
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), lt("v3.complete.checking.cancel"));
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    rig.shot("01-checking-with-cancel");
    rig.click(cancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_EQ(dialog->status(), CompleteStatusType::none);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.filter("BLC.SGN.COMPLETE.DO ").isEmpty(); }, 5000));
    EXPECT_TRUE(lines.filter("BLC.SGN.COMPLETE.DO ").first().contains("|STOPPED"))
        << lines.filter("BLC.SGN.COMPLETE.DO ").first().toStdString();
    // The check's work has left the pool: nothing of it runs on.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    rig.wait(1500);
    rig.shot("02-cancelled-back-on-the-page");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
    EXPECT_TRUE(MultidocService::instance().refusedDocuments.isEmpty());
    QWidget* complete = completeEntry(page);
    ASSERT_NE(complete, nullptr);
    EXPECT_TRUE(complete->isEnabled());
    test::writeFile(rig.outputDir() + "/checks.txt",
                    lines.filter("SRV.MULTIDOC.CHECK").join('\n').toUtf8() + "\n" +
                        lines.filter("BLC.SGN.COMPLETE").join('\n').toUtf8());
}

// LC-LARGE-2: the window closed during the check closes at once, and the check's work leaves the pool
// (the program's end waits for the pool): nothing runs on and no code is sent.
TEST_F(ProcessNotices, AWindowClosedDuringTheCheckOfALargePdfEndsTheCheck) {
    SigningPage page;
    new RunCloseGuard(&page);
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(startLargeCheck(page, dialog));
    rig.closeLikeTheWindowManager(&page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 3000));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.filter("BLC.SGN.COMPLETE.DO ").isEmpty(); }, 5000));
    EXPECT_TRUE(lines.filter("BLC.SGN.COMPLETE.DO ").first().contains("|STOPPED"))
        << lines.filter("BLC.SGN.COMPLETE.DO ").first().toStdString();
    rig.wait(1000);
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
}

// LC-TRIO-1, three documents signed in one run: the end names the three that went back; the log of the
// whole run holds no contact of the simulator's users in clear (the case logged at its return masks them).
TEST_F(ProcessNotices, ARunOfThreeDocumentsEndsWithWhatWentBackAndLogsNoContact) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(completeEveryField(page, "LC-TRIO-1", dialog));
    ASSERT_NO_FATAL_FAILURE(signInDialog(dialog));
    rig.wait(400);
    rig.shot("01-three-signed");
    EXPECT_FALSE(dialog->refusedEnd());
    EXPECT_FALSE(dialog->backButton()->isVisible());
    auto* text = dialog->resultView()->findChild<QLabel*>("CompleteResultText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    for (const char* name : {"contratto.pdf", "allegato-a.pdf", "allegato-b.pdf"})
        EXPECT_TRUE(text->text().contains(name)) << text->text().toStdString();
    EXPECT_TRUE(lines.filter("PROCESSB64").size() == 1);

    // The next start of the built program for a case, on a computer where the workspace was logged into:
    // its core logs the stored user values it read, the e-mail address masked.
    const QString email = QStringLiteral("mario.rossi@example.test");
    ASSERT_TRUE(test::simulatorContacts(sim->stateFolder()).contains(email));
    test::storeLoginOf(home.path(), QStringLiteral("mario.rossi"), email);
    QTemporaryDir assets;
    test::pointProgramAt(sim->base(), assets.path(), QStringLiteral("env.default=%1\n").arg(sim->base()));
    const auto unpoint = qScopeGuard([] { qunsetenv("VELMORA_ASSETS_DIR"); });
    const QString console = test::startProgramAgain(
        home.path(), {"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-TRIO-1"});
    EXPECT_TRUE(console.contains("STORE.SERVICE.INIT mario.rossi|" + Utils::obfuscateEmail(email) + "|"))
        << console.toStdString();
    lines << console.split(QLatin1Char('\n'));
    expectNoContactLogged();
}
