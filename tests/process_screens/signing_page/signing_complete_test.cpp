// The completion dialog driven by Qt Test keyboard and mouse under the fake clock: the code field's limits
// per device, focus and typed text kept across controller states and ticks, the countdown and the offers
// of a call and a new code, confirm and cancel, the failure row and the result view; an image of every
// body under build/test-output/signing_complete/.
#include "process_screens/signing_page/signing_complete.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/state_applier.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/validation/one_time_code.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/process_platform/oauth2_token_response.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_page.h"
#include "support/fake_clock.h"
#include "support/qt_wait.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/view_helpers.h"

using namespace velmora;
using namespace velmora::process;

namespace {

GlobalSigningState& board() {
    return GlobalSigningState::instance();
}

class SigningCompleteTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        SigningConfCommand::instance().timestampsAllowed = true;
        SigningConfCommand::instance().signaturesAllowed = true;
        test::runTask([]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(change);
        }());
        AppStyle::init();
        // The controller holds the code's text ("otpField") and clears it when the code expires.
        bloc = SignerBloc::create();
        otp()->clear();
        host.resize(1200, 800);
        dialog = new SigningComplete(&host);
        dialog->setGeometry(0, 0, 1200, 800);
        dialog->setEventSink([this](std::shared_ptr<const SignerEvent> event) { events << event; });
        host.show();
        QApplication::setActiveWindow(&host);
    }
    void TearDown() override {
        delete dialog;
        bloc->close();
        ServicesTest::TearDown();
    }
    static std::shared_ptr<MyTextController> otp() {
        return SignerBloc::formValidator().getController(QString::fromLatin1(SignerBloc::kOtpField));
    }
    // A case at `level`, its code sent now by `device` ("OTPSMS", "OTPEMAIL") or held on a device.
    static void caseOf(ProviderType level, const QString& device, const QString& tokenType = "online") {
        SignerBean& signer = SignerBean::instance();
        signer.processConf.signerProvider.type = level;
        signer.processConf.authenticationRules.essign = device.startsWith("OTP") ? device : QString("OTPSMS");
        signer.token.type = tokenType;
        signer.token.device = device;
        signer.mobile = QString("+393331234567");
        signer.email = "giulia.verdi@example.org";
        signer.session.setOtpType(device, true);
        signer.session.prepareOpenSession(1);
        signer.session.setOtpUuid(QString("123456"), QString("uuid-1"), "KQZ");
    }
    template <class S>
    void apply() {
        S state;
        board().completeStatus = state.completeStatus;
        dialog->applyState(state);
        QApplication::processEvents();
    }
    template <class E>
    int sent() const {
        return int(std::count_if(events.begin(), events.end(),
                                 [](const auto& e) { return dynamic_cast<const E*>(e.get()) != nullptr; }));
    }
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    QString shot(const QString& name) {
        QApplication::processEvents();
        const QString path = test::testOutputDir("signing_complete") + "/" + name + ".png";
        host.grab().save(path);
        return path;
    }
    QString description() const { return dialog->countdownLabel()->text(); }

    test::FakeClock clock;
    std::shared_ptr<SignerBloc> bloc;
    QWidget host;
    SigningComplete* dialog = nullptr;
    QList<std::shared_ptr<const SignerEvent>> events;
    QStringList lines;
};

// The widths of the runs of text ink along the middle row of a line edit's image, left of its trailing
// action: one run per whole mask dot; a dot cut by the field's edge shows as a narrower run.
QList<int> inkRuns(QLineEdit* field) {
    int end = field->width();
    for (QToolButton* action : field->findChildren<QToolButton*>())
        if (action->isVisible()) end = std::min(end, action->x());
    const QImage image = field->grab().toImage();
    const int scale = image.width() / field->width();
    QList<int> runs;
    int run = 0;
    // Past the 3-pixel border: dark, bluish pixels are text.
    for (int x = 3 * scale; x < end * scale; ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        if (c.lightness() < 160 && c.blue() > c.green()) {
            ++run;
        } else if (run > 0) {
            runs << run;
            run = 0;
        }
    }
    if (run > 0) runs << run;
    return runs;
}

}  // namespace

TEST_F(SigningCompleteTest, CodeFieldTakesWhatItsDeviceAllows) {
    struct Case {
        QString device;
        QString tokenType;
        int maxLength;
        QString typed;
        QString kept;
        bool eye;
    };
    const Case cases[] = {
        {"AUTOTEMP", "offline", 30, "ab-12 cd/34 ef*56 gh+78 ij=90 kl", "ab-12 cd/34 ef*56 gh+78 ij=90 ",
         false},
        {"EXTERNALONESPAN", "offline", 10, "12ab345678901234", "1234567890", false},
        {"OTPSMS", "online", 6, "9x8y7z654321", "987654", true},
        {"NEWDEVICE", "offline", 6, "1a2b3c4d5e6f7g", "123456", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        caseOf(ProviderType::qes, c.device, c.tokenType);
        SignerBean::instance().processToken = ProcessToken();
        otp()->clear();
        apply<CompleteCancelState>();
        apply<CompleteAnalyzedState>();
        QLineEdit* field = dialog->codeField();
        // The validator takes the length, after a pasted code's blanks are out.
        const auto* validator = field->findChild<OneTimeCodeValidator*>();
        ASSERT_NE(validator, nullptr);
        EXPECT_EQ(validator->rules().maxLength, c.maxLength);
        field->setFocus();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text(), c.kept);
        // The text lives in the controller's form, not only in the widget.
        EXPECT_EQ(otp()->text(), c.kept);
        // Only a code sent by SMS or e-mail may be shown; the others stay hidden.
        EXPECT_EQ(dialog->codeEye()->isVisible(), c.eye);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        if (c.maxLength == 6) {
            // Six hidden characters fit the narrow field whole.
            field->clearFocus();
            const QList<int> runs = inkRuns(field);
            ASSERT_EQ(runs.size(), 6) << shot("code-hidden").toStdString();
            EXPECT_GE(*std::min_element(runs.begin(), runs.end()),
                      *std::max_element(runs.begin(), runs.end()) - 2);
        }
        if (c.eye) {
            dialog->codeEye()->trigger();
            EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        }
    }
}

TEST_F(SigningCompleteTest, FocusAndTypedCodeSurviveStatesAndTicks) {
    caseOf(ProviderType::es, "OTPSMS");
    apply<CompleteAnalyzingState>();
    apply<CompleteAnalyzedState>();
    QLineEdit* field = dialog->codeField();
    VTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, "123");
    clock.advance(1000);
    apply<CompleteAnalyzedState>();
    clock.advance(1000);
    apply<CompleteFailureState>();
    QTest::keyClicks(field, "4");
    clock.advance(1000);
    apply<CompleteAnalyzedState>();
    EXPECT_EQ(dialog->codeField(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(SigningCompleteTest, CountdownOffersACallThenANewCodeAtExpiry) {
    caseOf(ProviderType::es, "OTPSMS");
    apply<CompleteAnalyzedState>();
    QTest::keyClicks(dialog->codeField(), "1234");
    clock.advance(30 * 1000);
    EXPECT_TRUE(description().contains(" 01: 30")) << description().toStdString();
    EXPECT_FALSE(dialog->callButton()->isVisible());
    shot("es-sms");

    // More than 40 s after the send: the call is offered and permitted.
    clock.advance(11 * 1000);
    ASSERT_TRUE(dialog->callButton()->isVisible());
    EXPECT_TRUE(dialog->callButton()->styleSheet().contains("#1e8b3c"));
    QTest::mouseClick(dialog->callButton(), Qt::LeftButton);
    EXPECT_EQ(sent<CallOtpEvent>(), 1);
    // Until the call is answered (the handler stamps it) a second press does nothing.
    EXPECT_TRUE(dialog->callButton()->styleSheet().contains("#9a9696"));
    QTest::mouseClick(dialog->callButton(), Qt::LeftButton);
    EXPECT_EQ(sent<CallOtpEvent>(), 1);
    SignerBean::instance().session.setCallTime();
    clock.advance(5 * 1000);
    EXPECT_TRUE(dialog->callButton()->styleSheet().contains("#9a9696"));
    clock.advance(6 * 1000);
    EXPECT_TRUE(dialog->callButton()->styleSheet().contains("#1e8b3c"));
    shot("es-sms-call");

    // End of validity: the typed code goes, the inputs give way to the new-code panel.
    clock.advance(70 * 1000);
    EXPECT_TRUE(SignerBean::instance().session.otpExpired);
    EXPECT_EQ(otp()->text(), "");
    EXPECT_EQ(dialog->codeField()->text(), "");
    EXPECT_TRUE(dialog->newCodePanel()->isVisible());
    EXPECT_FALSE(dialog->inputsPanel()->isVisible());
    EXPECT_FALSE(dialog->dialogState()->confirmEnabled);
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#9a9696"));
    ASSERT_TRUE(dialog->newCodeButton()->isVisible());
    shot("new-code");
    QTest::mouseClick(dialog->newCodeButton(), Qt::LeftButton);
    EXPECT_EQ(sent<NewOtpEvent>(), 1);
    EXPECT_FALSE(SignerBean::instance().session.otpExpired);
}

TEST_F(SigningCompleteTest, ConfirmAndCancelSendOnlyWhileEnabled) {
    caseOf(ProviderType::qes, "OTPSMS");
    apply<CompleteAnalyzedState>();
    // Password first: it takes the focus; Enter there does nothing.
    QLineEdit* password = dialog->passwordField();
    ASSERT_TRUE(password->isVisible());
    VTRY_VERIFY(password->hasFocus());
    QTest::keyClicks(password, "s3cret-Pw");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(events.isEmpty());
    QTest::keyClicks(dialog->codeField(), "654321");
    QTest::keyClick(dialog->codeField(), Qt::Key_Return);
    EXPECT_EQ(sent<DoConfirmComplete>(), 1);
    EXPECT_EQ(SignerBean::instance().submission.otp, "654321");
    EXPECT_EQ(SignerBean::instance().submission.password, "s3cret-Pw");

    // Processing: confirm and cancel grey and silent, the close button still closes.
    MultidocService::instance().streamCompleting.init(4);
    MultidocService::instance().streamCompleting.percentStep("one");
    apply<CompleteProcessingState>();
    EXPECT_TRUE(dialog->codeField()->isReadOnly());
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sent<DoConfirmComplete>(), 1);
    EXPECT_EQ(sent<DoCancelComplete>(), 0);
    EXPECT_TRUE(logged("CLICK.COMPLETE.NOT.ANALYZED"));
    shot("processing");
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(sent<DoCancelComplete>(), 1);

    apply<CompleteAnalyzedState>();
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sent<DoCancelComplete>(), 2);
    EXPECT_EQ(password->text(), "s3cret-Pw");
    // Signed: the password leaves the field.
    apply<CompleteSignedState>();
    EXPECT_EQ(password->text(), "");
    // Closing drops the dialog's state and the password typed.
    apply<CompleteCancelState>();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(password->text(), "");
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("s3cret-Pw")) << line.toStdString();
        EXPECT_FALSE(line.contains("654321")) << line.toStdString();
    }
}

// The one-second tick draws the dialog again only when what it shows changes: each second of a running
// countdown, and never while the result is open (it has no countdown), however long it stays.
TEST_F(SigningCompleteTest, TickDrawsOnlyWhenTheCountdownChanges) {
    caseOf(ProviderType::es, "OTPSMS");
    apply<CompleteAnalyzedState>();
    const auto drawings = [this] { return lines.filter("BUILD.COMPLETE.CONFIRM").size(); };
    qsizetype before = drawings();
    clock.advance(3 * 1000);
    EXPECT_EQ(drawings() - before, 3);
    apply<CompleteSignedState>();
    before = drawings();
    clock.advance(60 * 1000);
    EXPECT_EQ(drawings(), before);
    apply<CompleteCompletedState>();
    before = drawings();
    clock.advance(60 * 1000);
    EXPECT_EQ(drawings(), before);
}

TEST_F(SigningCompleteTest, FailureRowShowsTheMessageWithItsCodeAndConfirmStaysPossible) {
    caseOf(ProviderType::es, "OTPEMAIL");
    SignerBean::instance().session.callback("EXC.ERROR.03", "boom");
    apply<CompleteFailureState>();
    ASSERT_TRUE(dialog->failureRow()->isVisible());
    EXPECT_TRUE(dialog->failureRow()->text().endsWith(" [EXC.ERROR.03]"))
        << dialog->failureRow()->text().toStdString();
    EXPECT_FALSE(dialog->failureRow()->text().startsWith(" ["));
    // The fields take a new code; confirm waits for it.
    EXPECT_TRUE(dialog->dialogState()->inputsEnabled);
    EXPECT_FALSE(dialog->dialogState()->confirmEnabled);
    QTest::keyClicks(dialog->codeField(), "123456");
    EXPECT_TRUE(dialog->dialogState()->confirmEnabled);
    shot("failure");
}

// The code's panel shows only once a code was sent: while the documents are checked the body says so and
// the bar runs; a send that failed says that no code went, the failure row why, and offers no call or new
// code.
TEST_F(SigningCompleteTest, NoCodePanelBeforeACodeWasSent) {
    SignerBean& signer = SignerBean::instance();
    signer.processConf.signerProvider.type = ProviderType::es;
    signer.processConf.authenticationRules.essign = "OTPSMS";
    signer.token.type = "online";
    signer.token.device = "OTPSMS";
    signer.mobile = QString("+393331234567");
    signer.session.setOtpType("OTPSMS", true);
    signer.session.prepareOpenSession(1);
    ASSERT_FALSE(signer.session.isOtpPending());
    apply<CompleteAnalyzingState>();
    EXPECT_TRUE(dialog->checkingShown());
    EXPECT_TRUE(dialog->returnPanel()->isVisible());
    EXPECT_TRUE(dialog->returnText()->text().contains(lt("v3.complete.checking.text").toHtmlEscaped()));
    EXPECT_FALSE(dialog->inputsPanel()->isVisible());
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    EXPECT_EQ(dialog->progressBar()->maximum(), 0);
    shot("checking");

    signer.session.success = false;
    signer.session.callback("A.SOTP", QString());
    apply<CompleteNotProcessableState>();
    EXPECT_FALSE(dialog->checkingShown());
    EXPECT_TRUE(dialog->codeNotSent());
    EXPECT_TRUE(dialog->returnText()->text().contains(lt("v3.complete.nocode.text").toHtmlEscaped()));
    EXPECT_FALSE(dialog->codeField()->isVisible());
    EXPECT_FALSE(dialog->progressBar()->isVisible());
    ASSERT_TRUE(dialog->failureRow()->isVisible());
    EXPECT_TRUE(dialog->failureRow()->text().endsWith(" [A.SOTP]"))
        << dialog->failureRow()->text().toStdString();
    EXPECT_FALSE(dialog->callButton()->isVisible());
    EXPECT_FALSE(dialog->newCodeButton()->isVisible());
    shot("code-not-sent");

    // Once a code is sent, its panel.
    signer.session.setOtpUuid(QString("123456"), QString("uuid-1"), "KQZ");
    signer.session.success = true;
    apply<CompleteAnalyzedState>();
    EXPECT_FALSE(dialog->codeNotSent());
    EXPECT_TRUE(dialog->inputsPanel()->isVisible());
    EXPECT_TRUE(dialog->codeField()->isVisible());
}

// No code is sent empty or short: confirm (and Enter) stay grey and silent until the field holds a whole
// code, and a code pasted with the blanks and separators of its message stands as its digits.
TEST_F(SigningCompleteTest, ConfirmWaitsForAWholeCodeAndAPastedCodeStandsAsItsDigits) {
    caseOf(ProviderType::es, "OTPSMS");
    apply<CompleteAnalyzedState>();
    QLineEdit* field = dialog->codeField();
    VTRY_VERIFY(field->hasFocus());
    EXPECT_FALSE(dialog->dialogState()->confirmEnabled);
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#9a9696"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::keyClicks(field, "12345");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent<DoConfirmComplete>(), 0);
    EXPECT_TRUE(logged("CLICK.COMPLETE.NOT.ANALYZED"));
    field->clear();
    otp()->clear();
    field->insert(QString::fromUtf8(" 654\u00A0321 \n"));
    EXPECT_EQ(field->text(), "654321");
    EXPECT_EQ(otp()->text(), "654321");
    EXPECT_TRUE(dialog->dialogState()->confirmEnabled);
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#1e8b3c"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent<DoConfirmComplete>(), 1);
}

// The dialog tells the code's true state. A code a signature used up leaves no countdown (not a frozen
// "02: 00"), no letters and no call; after a run that failed with fields left to sign, the new-code panel
// says the code was used and the failure stays told. A code dropped after five wrong ones is said to be
// dropped, with a new code offered at once and no call, though a call was offered before.
TEST_F(SigningCompleteTest, TheDialogTellsACodeUsedUpOrDroppedAndOffersANewOne) {
    caseOf(ProviderType::es, "OTPSMS");
    SignerSession& session = SignerBean::instance().session;
    apply<CompleteAnalyzedState>();
    clock.advance(45 * 1000);
    ASSERT_TRUE(dialog->callButton()->isVisible());
    session.otpUsedUp();
    session.callback("C010", "signer down");
    apply<CompleteFailureState>();
    EXPECT_FALSE(description().contains("02: 00")) << description().toStdString();
    EXPECT_FALSE(dialog->sessionLabel()->text().contains("KQZ"));
    EXPECT_FALSE(dialog->callButton()->isVisible());
    clock.advance(5 * 1000);
    EXPECT_FALSE(dialog->callButton()->isVisible());
    session.newOtpNeeded();
    apply<CompleteFailureState>();
    EXPECT_TRUE(dialog->newCodePanel()->isVisible());
    EXPECT_TRUE(dialog->newCodeText()->text().contains(lt("v3.complete.new.used").trimmed()));
    EXPECT_TRUE(dialog->newCodeButton()->isVisible());
    EXPECT_TRUE(dialog->failureRow()->isVisible());
    shot("code-used-up");

    caseOf(ProviderType::es, "OTPSMS");
    apply<CompleteAnalyzedState>();
    clock.advance(45 * 1000);
    ASSERT_TRUE(dialog->callButton()->isVisible());
    for (int i = 0; i < SignerSession::kMaxOtpAttempts; ++i) EXPECT_FALSE(session.isOtpCodeValid("000000"));
    session.callback("019", "Otp error");
    apply<CompleteFailureState>();
    EXPECT_TRUE(dialog->newCodePanel()->isVisible());
    EXPECT_TRUE(dialog->newCodeText()->text().contains(lt("v3.complete.new.dropped").trimmed()));
    EXPECT_FALSE(dialog->callButton()->isVisible());
    EXPECT_TRUE(dialog->newCodeButton()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog->newCodeButton());
    EXPECT_FALSE(dialog->failureRow()->isVisible());
    shot("code-dropped");
}

// The dark red border marks a field only for a failure about what was typed in it, at every level, also
// while the field has the focus; other failures leave the fields green.
TEST_F(SigningCompleteTest, ErrorMarksOnlyTheFieldsTheFailureIsAbout) {
    const struct {
        ProviderType level;
        QString code;
        bool password;
        bool codeField;
    } cases[] = {
        {ProviderType::qes, "019", false, true},     {ProviderType::qes, "010", true, true},
        {ProviderType::qes, "A.CALL", false, false}, {ProviderType::qes, "C002", false, false},
        {ProviderType::es, "019", false, true},      {ProviderType::es, "A.CALL", false, false},
        {ProviderType::eas, "010", false, true},
    };
    const auto marked = [](QLineEdit* field) { return field->styleSheet().contains("#761805"); };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.code + " at level " + QString::number(int(c.level))).toStdString());
        caseOf(c.level, "OTPSMS");
        SignerBean::instance().processToken = ProcessToken();
        apply<CompleteCancelState>();
        apply<CompleteAnalyzedState>();
        dialog->codeField()->setFocus();
        SignerBean::instance().session.callback(c.code, "refused");
        apply<CompleteFailureState>();
        ASSERT_TRUE(dialog->failureRow()->isVisible());
        EXPECT_EQ(marked(dialog->codeField()), c.codeField);
        if (dialog->passwordField()->isVisibleTo(dialog)) {
            EXPECT_EQ(marked(dialog->passwordField()), c.password);
        }
    }
    shot("failure-code-marked");
}

TEST_F(SigningCompleteTest, ResultViewOfOneDocumentOffersItsButtonsAndOfSeveralNamesThem) {
    caseOf(ProviderType::es, "OTPSMS");
    MultidocService::instance().lastRun = {{"contract.pdf"}, {"contract.pdf"}, true};
    auto document = std::make_shared<VelmoraDocument>();
    document->fileName = "contract.pdf";
    StackService::instance().documents.push_back(std::make_shared<VelmoraDocument>());
    StackService::instance().documents.push_back(document);
    StackService::instance().selectedKey = document->key;
    apply<CompleteSignedState>();
    EXPECT_TRUE(dialog->resultView()->isVisible());
    EXPECT_TRUE(dialog->closeResultButton()->isVisible());
    EXPECT_FALSE(dialog->confirmButton()->isVisible());
    const QList<QLabel*> labels = dialog->resultView()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text().contains("contract.pdf"); }));
    const QList<QToolButton*> buttons = dialog->resultView()->findChildren<QToolButton*>("MarkupButton");
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(sent<DoDocDownloadEvent>(), 1);
    EXPECT_EQ(sent<DoDocEmailSendEvent>(), 1);
    shot("result");
    QTest::mouseClick(dialog->closeResultButton(), Qt::LeftButton);
    EXPECT_EQ(sent<DoCancelComplete>(), 1);

    // Several documents: the result names those that went back, and is never empty. A run that returned
    // the case alone says so.
    MultidocService::instance().lastRun = {{"a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}, true};
    apply<CompleteCompletedState>();
    const auto shownText = [&] {
        QStringList texts;
        for (QLabel* label : dialog->resultView()->findChildren<QLabel*>())
            if (label->isVisibleTo(dialog->resultView())) texts << label->text();
        return texts.join('\n');
    };
    EXPECT_TRUE(shownText().contains("a.pdf") && shownText().contains("b.pdf")) << shownText().toStdString();
    EXPECT_TRUE(dialog->resultView()->findChildren<QToolButton*>("MarkupButton").isEmpty());
    MultidocService::instance().lastRun = {{}, {}, true};
    apply<CompleteCompletedState>();
    EXPECT_TRUE(shownText().contains(lt("v3.complete.result.case").toHtmlEscaped()))
        << shownText().toStdString();
    shot("result-case-alone");
}

TEST_F(SigningCompleteTest, EveryBodyOfEveryLevel) {
    struct Case {
        QString name;
        ProviderType level;
        QString device;
        QString tokenType;
        bool signatureToken;
        bool password;
        bool codeRow;
        QString picture;
    };
    const Case cases[] = {
        {"es-email", ProviderType::es, "OTPEMAIL", "online", false, false, true, "otp-email-green.png"},
        {"eas-sms", ProviderType::eas, "OTPSMS", "online", false, false, true, "otp-sms-green.png"},
        {"osqes-sms", ProviderType::osqes, "OTPSMS", "online", false, false, true, "otp-sms-green.png"},
        {"qes-password-dpgo6", ProviderType::qes, "DPGO6", "offline", false, true, true, "vasco.png"},
        {"qes-token-sms", ProviderType::qes, "OTPSMS", "online", true, false, true, "otp-sms-green.png"},
        {"qes-token-googlet", ProviderType::qes, "GOOGLET", "offline", true, false, true, "google-auth.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        caseOf(c.level, c.device, c.tokenType);
        Oauth2Token token;
        token.info = Oauth2Info();
        token.info->signatureToken = c.signatureToken ? "true" : "false";
        SignerBean::instance().processToken = ProcessToken();
        SignerBean::instance().processToken.setToken(token);
        apply<CompleteCancelState>();
        apply<CompleteAnalyzedState>();
        EXPECT_TRUE(dialog->card()->isVisible());
        EXPECT_EQ(dialog->card()->height(), c.level == ProviderType::osqes ? 25 + 90 + 110 : 25 + 220 + 110);
        EXPECT_EQ(dialog->passwordField()->isVisible(), c.password);
        EXPECT_EQ(dialog->codeField()->isVisible(), c.codeRow);
        ASSERT_NE(dialog->devicePicture(), nullptr);
        EXPECT_TRUE(dialog->devicePicture()->assetPath().endsWith(c.picture));
        EXPECT_TRUE(dialog->devicePicture()->isLoaded());
        EXPECT_FALSE(description().isEmpty());
        shot(c.name);
    }
    // At the none level the dialog draws nothing and takes no input, though a completion is open.
    caseOf(ProviderType::none, "OTPSMS");
    apply<CompleteCancelState>();
    apply<CompleteAnalyzedState>();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(dialog->card()->isVisible());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The texts name where the code went: a case whose rule asks for SMS, its code sent by e-mail (a signer
// without a mobile number), says "e-mail", also once the code has expired.
TEST_F(SigningCompleteTest, TextsNameTheChannelTheCodeWentBy) {
    const struct {
        QString rule;
        QString device;
        QString said;
        QString notSaid;
    } cases[] = {
        {"OTPSMS", "OTPEMAIL", "from the e-mail", "SMS"},
        {"OTPEMAIL", "OTPSMS", "from the SMS", "e-mail"},
        {"OTPSMS", "OTPSMS", "from the SMS", "e-mail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.rule + " " + c.device).toStdString());
        caseOf(ProviderType::es, c.device);
        SignerBean::instance().processConf.authenticationRules.essign = c.rule;
        apply<CompleteCancelState>();
        apply<CompleteAnalyzedState>();
        const QString session = dialog->sessionLabel()->text();
        EXPECT_TRUE(session.contains(c.said)) << session.toStdString();
        EXPECT_FALSE(session.contains(c.notSaid)) << session.toStdString();
    }
    // Expired: the new-code panel names the e-mail.
    caseOf(ProviderType::es, "OTPEMAIL");
    SignerBean::instance().processConf.authenticationRules.essign = "OTPSMS";
    SignerBean::instance().session.otpExpired = true;
    apply<CompleteAnalyzedState>();
    const QString expired = LocaleService::translate("v3.complete.es.new.email.1");
    ASSERT_FALSE(expired.isEmpty());
    bool found = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(expired.trimmed())) found = true;
    EXPECT_TRUE(found);
}

// The card 700 x 355 with its body 220 high: 200 from the top where the window holds it, higher up in a
// lower window, then with a shorter body; narrower in a narrow window; never closer than 10 to an edge.
TEST(SigningCompleteStateTest, TheCardFitsItsWindow) {
    const struct {
        QSize window;
        QRect card;
        int body;
    } cases[] = {
        {{1280, 800}, {290, 200, 700, 355}, 220},  // room to spare
        {{1200, 565}, {250, 200, 700, 355}, 220},  // just fits 200 from the top
        {{960, 540}, {130, 175, 700, 355}, 220},   // scale 2 on 1920 x 1080: higher up
        {{960, 375}, {130, 10, 700, 355}, 220},    // at the top
        {{576, 320}, {10, 10, 556, 300}, 165},     // the body gives way
        {{576, 100}, {10, 10, 556, 135}, 0},       // no body left: the rest as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
        const int width = SigningCompleteState::cardWidth(c.window.width(), 700);
        const SigningCompleteState::Placement at =
            SigningCompleteState::placement(c.window, QSize(width, 355), 220);
        EXPECT_EQ(at.card, c.card);
        EXPECT_EQ(at.bodyHeight, c.body);
    }
}

TEST(SigningCompleteStateTest, CountdownTextAndQualifiedLeadKeys) {
    EXPECT_EQ(SigningCompleteState::countdownText(119), " 01: 59");
    EXPECT_EQ(SigningCompleteState::countdownText(90), " 01: 30");
    EXPECT_EQ(SigningCompleteState::countdownText(0), " 00: 00");
    EXPECT_EQ(SigningCompleteState::qesLeadKey("TOATHMOBILE", true),
              "v3.complete.qes.desc.oathmobile.yespwd.1");
    EXPECT_EQ(SigningCompleteState::qesLeadKey("EXTERNALONESPAN", false),
              "v3.complete.qes.desc.extopenspan.nopwd.1");
    EXPECT_EQ(SigningCompleteState::qesLeadKey("SOMETHING", true), "");
    EXPECT_EQ(SigningCompleteState::devicePicture("OTPSMS", true).tooltipKey,
              "form.complete.extauth.call.title");
    EXPECT_EQ(SigningCompleteState::devicePicture("SOMETHING", false),
              (SigningCompleteState::DevicePicture{"brand/assets/icon/otp-static-green.png",
                                                   "form.complete.extauth.auto.title"}));
}

namespace {

// A controller whose completion run fails with an uncoded exception, as a signer that throws would.
class ThrowingRunBloc : public SignerBloc {
protected:
    QCoro::Task<> runCompletion() override {
        throw std::runtime_error("signer down");
        co_return;
    }
};

}  // namespace

TEST_F(SigningCompleteTest, ARunThatThrowsEndsInTheFailureRowWithItsCodeAndClearsTheTypedCode) {
    caseOf(ProviderType::es, "OTPSMS");
    auto throwing = SignerBloc::create<ThrowingRunBloc>();
    dialog->setEventSink(
        [throwing](std::shared_ptr<const SignerEvent> event) { throwing->add(std::move(event)); });
    QObject owner;
    new StateApplier(
        throwing.get(), [&] { dialog->applyState(*throwing->state()); }, &owner);
    apply<CompleteAnalyzedState>();
    QTest::keyClicks(dialog->codeField(), "135790");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The completion poller reads the board every 200 ms of the program clock.
    VTRY_VERIFY((clock.advance(200), dialog->failureRow()->isVisible()));
    EXPECT_EQ(dialog->status(), CompleteStatusType::failure);
    EXPECT_TRUE(dialog->failureRow()->text().endsWith(" [EXC.ERROR.03]"))
        << dialog->failureRow()->text().toStdString();
    EXPECT_EQ(SignerBean::instance().submission.otp, "");
    EXPECT_EQ(dialog->codeField()->text(), "");
    shot("failure-thrown");
    throwing->close();
}

TEST_F(SigningCompleteTest, SigningPageStacksTheDialogOverTheWindowWhileACompletionIsOpen) {
    SignerBean& signer = SignerBean::instance();
    signer.processConf.signerProvider.type = ProviderType::es;
    // No code to send for this case.
    signer.processConf.authenticationRules.essign = "NONE";
    board().processStatus = ProcessStateType::initialized;
    board().pageStatus = PageStateType::initialized;
    AppEngine::resetForTests();
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "code=abc"});
    AppEngine::instance().setEngagedParameters(parameters);
    // The body is held, so the case loading does not start.
    SigningBody::holdLoadingForTests(true);
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_NE(page.bloc(), nullptr);
    // The dialog is made when a completion first opens.
    EXPECT_EQ(page.completeDialog(), nullptr);
    page.bloc()->add<DoComplete>();
    VTRY_VERIFY((clock.advance(1), page.completeDialog() && page.completeDialog()->isVisibleTo(&page)));
    SigningComplete* pageDialog = page.completeDialog();
    EXPECT_EQ(pageDialog->status(), CompleteStatusType::analyzed);
    EXPECT_EQ(pageDialog->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_EQ(pageDialog->card()->geometry(), QRect(250, 200, 700, 25 + 220 + 110));
    QApplication::processEvents();
    page.grab().save(test::testOutputDir("signing_complete") + "/signing-page-es-none.png");
    // The title's close button reaches the page's controller, which closes the dialog.
    QTest::mouseClick(pageDialog->closeButton(), Qt::LeftButton);
    VTRY_VERIFY((clock.advance(50), !pageDialog->isVisibleTo(&page)));
    EXPECT_EQ(board().completeStatus, CompleteStatusType::none);
    SigningBody::holdLoadingForTests(false);
}
