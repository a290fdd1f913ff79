// The completion dialog on the desktop rig, where a run meets a failure after a step that succeeded, or the
// code goes: each state leaves a way on. The platform refusing the signed document's return once (the
// document stays signed; the return is tried again without a new code, from the dialog and again from the
// page after closing it; the platform keeps one signature); five wrong codes of an electronic signature
// (the code is dropped and said to be, a new code is pasted as its message carries it and signs); and a
// qualified signature completed from the keyboard alone: password, Tab, code, Enter; and a PDF the writer
// refuses, named in the dialog before any code is sent. Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/settings/installation_settings.h"
#include "core/utils/clock.h"
#include "process/documents/multidoc_service.h"
#include "process_screens/desktop/process_desktop_fixture.h"
#include "support/signing_test_support.h"
#include "viewkit/widgets/view_helpers.h"

using namespace velmora;
using namespace velmora::process;
using test::ProcessDesktop;

namespace {

const QString kDocPut = QStringLiteral("/api/v2/external/case/doc/put");
const QString kCasePut = QStringLiteral("/api/v2/external/case/put");
const QString kSign = QStringLiteral("/api/v2/signature/sign/cades");
const QString kOpen = QStringLiteral("/api/v2/signature/session/open");
const QString kSendOtp = QStringLiteral("/api/v2/authentication/session/otp/send");

// The page's "Completa" entry.
QWidget* completeEntry(SigningPage& page) {
    return test::commandEntry(page.command()->end(), "v3.command.complete.btm");
}

}  // namespace

// LC-TWO-1, a qualified signature, with the platform refusing the signed document's return once. The
// document is signed once and saved; the dialog says the return failed ([A.PUTDOC]) and offers to try it
// again, with no code field, no countdown, no call and no new code. Closed, it leaves the page with the
// document shown signed and "Completa" offered; "Completa" opens the same offer without sending a code, and
// "Riprova" returns document and case. The platform keeps the document with exactly one signature.
TEST_F(ProcessDesktop, TheReturnRefusedOnceIsTriedAgainWithoutANewCodeAndSignedOnce) {
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-TWO-1", QSize(1200, 800)));
    EXPECT_EQ(page.completeDialog(), nullptr);  // made when a completion first opens
    const auto completedBefore = FieldService::instance().fieldsCompleted.size();
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    sim->clearRequests();
    sim->fault({{"path", kDocPut.toStdString()}, {"times", 1}, {"errorCode", "D.REFUSED"}});
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
    rig.press(Qt::Key_Return);
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog->status() == CompleteStatusType::failure &&
                   board.pageWaiting == PageWaitingType::none;
        },
        60000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(400);
    rig.shot("01-return-refused");
    EXPECT_TRUE(dialog->failureRow()->isVisible());
    EXPECT_TRUE(dialog->failureRow()->text().contains("[A.PUTDOC]"))
        << dialog->failureRow()->text().toStdString();
    EXPECT_TRUE(dialog->returnOnly());
    EXPECT_TRUE(dialog->returnPanel()->isVisible());
    EXPECT_FALSE(dialog->codeField()->isVisible());
    EXPECT_FALSE(dialog->callButton()->isVisible());
    EXPECT_FALSE(dialog->newCodeButton()->isVisible());
    EXPECT_EQ(dialog->confirmButton()->text(), lt("v3.complete.sign.retry.text"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->confirmButton());
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files), QStringList{"contratto-signed.pdf"});
    EXPECT_EQ(sim->requestsTo(kSign), 1);

    // Closed: the document is shown signed, and "Completa" finishes the case.
    rig.click(dialog->cancelButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    QWidget* complete = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (complete = completeEntry(page)) && complete->isEnabled(); }, 10000));
    rig.wait(400);
    rig.shot("02-closed-signed-not-returned");
    EXPECT_EQ(FieldService::instance().fieldsCompleted.size(), completedBefore + 1);
    EXPECT_EQ(FieldService::instance().numSigningFieldsPades(), 0);

    const int codesSent = sim->requestsTo(kSendOtp);
    rig.click(complete);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed; }, 20000));
    rig.wait(300);
    rig.shot("03-return-offered-again");
    EXPECT_TRUE(dialog->returnPanel()->isVisible());
    EXPECT_FALSE(dialog->failureRow()->isVisible());
    EXPECT_EQ(sim->requestsTo(kSendOtp), codesSent);

    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("04-returned");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    // One signature asked for and one session; the document put twice (refused, accepted), the case once.
    EXPECT_EQ(sim->requestsTo(kSign), 1);
    EXPECT_EQ(sim->requestsTo(kOpen), 1);
    EXPECT_EQ(sim->requestsTo(kDocPut), 2);
    EXPECT_EQ(sim->requestsTo(kCasePut), 1);
    const QString returned = sim->stateFolder() + "/platform/cases/case-two-1/returned/";
    const QStringList pdfs = QDir(returned).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    const test::PdfsigReport verdicts = test::pdfsig(returned + pdfs[0]);
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
    test::writeFile(rig.outputDir() + "/returned-pdfsig.txt", verdicts.output.toUtf8());
    test::runTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", returned + pdfs[0],
                               rig.outputDir() + "/05-returned-page"});
}

// LC-TWO-1 with its contract, the one PDF to sign, damaged so that viewers may show it differently:
// "Completa" opens the dialog on why the contract is refused, naming it, in Italian as the rest of the
// interface; with nothing left to sign it offers no code entry (no field, no countdown, no confirm, no call)
// and only closes, and no code is sent.
TEST_F(ProcessDesktop, APdfTheWriterRefusesIsNamedInTheDialogAndNoCodeIsSent) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-TWO-1", QSize(1200, 800)));
    const auto& contract = StackService::instance().documents.at(1);
    ASSERT_EQ(contract->fileName, QStringLiteral("contratto.pdf"));
    test::runTask(
        contract->setContent(test::readFile(test::fixturePath("pdf/damaged-header-split-by-comment.pdf"))));
    sim->clearRequests();
    const QString lastCode = sim->lastOtp(test::kUser);
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig, CompleteStatusType::notprocessable));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->cancelButton(); }, 5000));
    rig.wait(400);
    rig.shot("01-contract-refused-named");
    EXPECT_TRUE(dialog->nothingToSign());
    ASSERT_TRUE(dialog->returnPanel()->isVisible());
    const QString text = dialog->returnText()->text();
    const QString why = lt("v3.refused.doc.damaged");
    ASSERT_FALSE(why.isEmpty());
    EXPECT_EQ(MessageErrors::refusal("DOCUMENT.DAMAGED", RefusalReader::process), why);
    EXPECT_TRUE(text.contains(MessageErrors::signing("DOCUMENT.REFUSED").toHtmlEscaped()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(("contratto.pdf: " + why).toHtmlEscaped())) << text.toStdString();
    EXPECT_TRUE(text.contains("danneggiato")) << text.toStdString();
    EXPECT_FALSE(text.contains("damaged")) << text.toStdString();
    // Only what happened: no code entry, no countdown, nothing to confirm or call, no failure row.
    EXPECT_FALSE(dialog->inputsPanel()->isVisible());
    EXPECT_FALSE(dialog->codeField()->isVisible());
    EXPECT_FALSE(dialog->confirmButton()->isVisible());
    EXPECT_FALSE(dialog->callButton()->isVisible());
    EXPECT_FALSE(dialog->newCodeButton()->isVisible());
    EXPECT_FALSE(dialog->failureRow()->isVisible());
    EXPECT_EQ(dialog->cancelButton()->text(), lt("v3.complete.sign.cancel.text"));
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
    EXPECT_EQ(sim->requestsTo(kOpen), 0);
    EXPECT_EQ(sim->lastOtp(test::kUser), lastCode);
    // Return closes it; the contract keeps its field, and still no code went.
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    rig.wait(300);
    rig.shot("02-closed");
    EXPECT_EQ(sim->requestsTo(kSendOtp), 0);
    EXPECT_EQ(sim->lastOtp(test::kUser), lastCode);
}

// An electronic signature (LC-ES-1, its code made here and sent by SMS) and five wrong codes: each of the
// first four is refused with "[019]" and leaves the field empty with the keyboard in it; once a call is
// offered (the code sent over 40 s ago), the fifth drops the code. The dialog says so at once: no letters,
// no countdown, no call; "Nuovo codice" has the keyboard. The new code, pasted as its SMS carries it (blanks
// around and within), stands in the field as its six digits and signs.
TEST_F(ProcessDesktop, FiveWrongElectronicCodesDropTheCodeAndANewPastedOneSigns) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
    SigningPage page;
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-ES-1", QSize(1280, 800), dialog));
    SignerSession& session = SignerBean::instance().session;
    const QString user = QStringLiteral("luca.neri");
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(user)).isEmpty(); }, 10000));
    const QString wrong = code == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int attempt = 1; attempt <= SignerSession::kMaxOtpAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->hasFocus(); }, 5000));
        EXPECT_EQ(dialog->codeField()->text(), "");
        if (attempt == SignerSession::kMaxOtpAttempts) {
            // The code went over 40 s ago: the call is offered with the code still pending.
            session.otpSentAt = Clock::instance().now().addSecs(-45);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->callButton()->isVisible(); }, 5000));
            rig.wait(300);
            rig.shot("01-fourth-wrong-code-call-offered");
            dialog->codeField()->setFocus();
        }
        rig.type(wrong);
        rig.press(Qt::Key_Return);
        // Each run ends in its own failure.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return lines.filter("|FINISH.KO").size() == attempt &&
                       dialog->status() == CompleteStatusType::failure;
            },
            30000));
        rig.wait(200);
        if (attempt < SignerSession::kMaxOtpAttempts) {
            EXPECT_TRUE(dialog->failureRow()->text().contains("[019]"))
                << dialog->failureRow()->text().toStdString();
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog->newCodePanel()->isVisible() &&
                   QApplication::focusWidget() == dialog->newCodeButton();
        },
        5000));
    rig.wait(300);
    rig.shot("02-code-dropped");
    EXPECT_EQ(session.otpGone, SignerSession::OtpGone::dropped);
    EXPECT_TRUE(
        dialog->newCodeText()->text().contains(lt("v3.complete.new.dropped").toHtmlEscaped().trimmed()))
        << dialog->newCodeText()->text().toStdString();
    EXPECT_FALSE(dialog->callButton()->isVisible());
    EXPECT_FALSE(dialog->failureRow()->isVisible());
    EXPECT_FALSE(dialog->inputsPanel()->isVisible());
    EXPECT_EQ(session.otpPrefix, "");

    // A new code from the keyboard; pasted as its message carries it.
    rig.press(Qt::Key_Space);
    QString fresh;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fresh = sim->lastOtp(user);
            return fresh != code && session.isOtpPending() && dialog->codeField()->hasFocus();
        },
        10000));
    EXPECT_FALSE(session.otpPrefix.isEmpty());
    EXPECT_TRUE(dialog->sessionLabel()->text().contains(session.otpPrefix.left(3)));
    QGuiApplication::clipboard()->setText(QStringLiteral(" ") + fresh.left(3) + QChar(0x00A0) + fresh.mid(3) +
                                          QStringLiteral(" \n"));
    rig.press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->text() == fresh; }, 3000))
        << dialog->codeField()->text().toStdString();
    rig.wait(300);
    rig.shot("03-new-code-pasted");
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("04-signed");
    EXPECT_TRUE(session.success) << session.errorCode.toStdString();
    InstallationSettings::instance().sealPassword.clear();
}

// LC-QES-1 from the keyboard alone: the dialog opens with the password focused; its eye switch is a
// Shift+Tab away, the code a Tab away; the code's eye is after the code. Password, Tab, code, Enter signs.
TEST_F(ProcessDesktop, KeyboardCompletionGoesFromPasswordByTabToTheCodeAndEnterSigns) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    SigningComplete* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCompletionOf(page, "LC-QES-1", QSize(1280, 800), dialog));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
    rig.press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->passwordEyeStop());
    rig.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->passwordField());
    rig.type(test::kPassword);
    rig.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->codeField());
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    rig.type(code);
    rig.wait(300);
    rig.shot("01-password-tab-code");
    EXPECT_EQ(dialog->passwordField()->text(), test::kPassword);
    EXPECT_EQ(dialog->codeField()->text(), code);
    rig.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->codeEyeStop());
    rig.press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->codeField());
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("02-signed");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
}
