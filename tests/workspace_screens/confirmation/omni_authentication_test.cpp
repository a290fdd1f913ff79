// The signing confirmation panel: the Confirm colour and hover text by quota, the code field per device,
// Enter refused while Confirm is grey, the code and focus kept across progress states, the failure
// footer, the progress text clamped, the stay mark, the call-me timers, and screenshots of every stage.
#include "workspace_screens/confirmation/omni_authentication.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "core/localization/errors.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "support/fake_clock.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class OmniAuthenticationTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        WorkspaceViewTest::SetUp();
        token(QStringLiteral("offline"), QStringLiteral("GOOGLET"));
        Signer::instance().perm = SignerPerm();
        Signer::instance().perm.signMax = QStringLiteral("-1");
        Signer::instance().perm.tsaMax = QStringLiteral("-1");
        SignerSettings::instance().tspPades = true;
        SignerSettings::instance().tspCades = false;
    }
    void TearDown() override {
        SignerSettings::instance().tspPades = false;
        WorkspaceViewTest::TearDown();
    }
    static void token(const QString& type, const QString& device) {
        Signer::instance().token.type = type;
        Signer::instance().token.device = device;
        Signer::instance().token.id = QStringLiteral("T-1");
    }
    // `count` PAdES fields on a shown document, `withTsp` of them with their time stamp on.
    void padesFields(int count, int withTsp = 0) {
        const auto document = add(QStringLiteral("a.pdf"), pdf());
        showAll();
        stack().selectByKey(document->key);
        for (int i = 0; i < count; ++i) fields().addSignPadesHandle()->fieldSettings.tsp = i < withTsp;
    }
    OmniAuthentication* open(AuthPanelStage stage = AuthPanelStage::authentication) {
        panel = new OmniAuthentication(&host);
        OmniAuthentication::initValues();
        panel->showStage(stage);
        QCoreApplication::processEvents();
        return panel;
    }
    template <typename W>
    W* part(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    QString confirmColour() const {
        const QString sheet = part<QPushButton>("confirm")->styleSheet();
        return sheet.mid(sheet.indexOf(QStringLiteral("background: ")) + 12, 7);
    }

    OmniAuthentication* panel = nullptr;
};

// The card is 600 wide and centred in a wide window; in a narrower one it takes the width the window leaves
// (it was cut at both sides), its choices wrap, and it grows by what they then need: every part lies in
// the card, above the code row, the buttons inside it.
TEST_F(OmniAuthenticationTest, TheCardNarrowsWithTheWindowAndKeepsEveryPartInside) {
    padesFields(3, 2);
    fields().addSignCadesHandle();
    SignerSettings::instance().tspCades = true;
    open();
    // The choices shown, on every line of the block.
    QTest::mouseClick(part<QToolButton>("padesLineClock"), Qt::LeftButton);
    struct Case {
        int window;
        int card;
    };
    for (const Case c : {Case{1280, 600}, Case{616, 600}, Case{480, 464}, Case{360, 344}}) {
        SCOPED_TRACE(c.window);
        host.resize(c.window, 800);
        panel->setGeometry(host.rect());
        QCoreApplication::processEvents();
        QWidget* card = panel->card();
        EXPECT_EQ(card->width(), c.card);
        EXPECT_EQ(card->x(), (c.window - c.card) / 2);
        const QRect inCard = card->rect();
        for (const char* name : {"padesNone", "padesAll", "padesChoose", "cadesNone", "cadesAll", "codeField",
                                 "cancel", "confirm", "padesLineClock", "cadesLineClock", "authHeader"}) {
            QWidget* control = part<QWidget>(name);
            ASSERT_TRUE(control) << name;
            EXPECT_TRUE(inCard.contains(QRect(control->mapTo(card, QPoint(0, 0)), control->size()))) << name;
        }
        // The choices end above the code row.
        QWidget* lastChoice = part<QWidget>("cadesAll");
        EXPECT_LT(lastChoice->mapTo(card, QPoint(0, lastChoice->height())).y(),
                  part<QWidget>("codeField")->mapTo(card, QPoint(0, 0)).y() - 8);
        panel->grab().save(test::testOutputDir(QStringLiteral("omni_authentication")) +
                           QStringLiteral("/narrow-%1.png").arg(c.window));
    }
    SignerSettings::instance().tspCades = false;
}

TEST_F(OmniAuthenticationTest, ConfirmAndEnterShareOneGuardedSubmit) {
    struct Case {
        const char* name;
        const char* signMax;
        const char* signNumber;
        const char* tsaMax;
        const char* tsaNumber;
        QString colour;
        QString tooltip;
    };
    const Case cases[] = {
        {"unlimited", "-1", "0", "-1", "0", "#1e8b3c", "form.complete.submit.submitable"},
        {"two signatures left for three fields", "10", "8", "-1", "0", "#9a9696",
         "form.complete.submit.not.sign"},
        {"one time stamp left for two", "-1", "0", "10", "9", "#9a9696", "form.complete.submit.not.tsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        events.clear();
        Signer::instance().perm.signMax = c.signMax;
        Signer::instance().perm.signNumber = c.signNumber;
        Signer::instance().perm.tsaMax = c.tsaMax;
        Signer::instance().perm.tsaNumber = c.tsaNumber;
        padesFields(3, 2);
        open();
        const bool runnable = c.colour == QLatin1String("#1e8b3c");
        EXPECT_EQ(confirmColour(), c.colour);
        // The hover text is the workspace's own tooltip, 250 wide.
        const CustomTooltip* hover = CustomTooltip::of(part<QPushButton>("confirm"));
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(hover->message(), LocaleService::translate(c.tooltip));
        EXPECT_EQ(hover->style().width, 250);
        QLineEdit* code = part<QLineEdit>("codeField");
        EXPECT_EQ(code->isReadOnly(), !runnable);
        EXPECT_TRUE(code->hasFocus());
        code->setText(QStringLiteral("123456"));
        QTest::keyClick(code, Qt::Key_Return);
        ASSERT_TRUE(last<OnOtpTypedEvent>());
        EXPECT_EQ(last<OnOtpTypedEvent>()->otp, QStringLiteral("123456"));
        EXPECT_EQ(eventNames().contains(QStringLiteral("ProcessEvent")), runnable);
        events.clear();
        QTest::mouseClick(part<QPushButton>("confirm"), Qt::LeftButton);
        EXPECT_EQ(eventNames().contains(QStringLiteral("ProcessEvent")), runnable);
        if (!runnable) shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("editing-refused"));
        delete panel;
    }
}

TEST_F(OmniAuthenticationTest, CodeFieldPerDevice) {
    padesFields(1);
    struct Case {
        const char* device;
        QString typed;
        QString kept;
        QLineEdit::EchoMode echo;
    };
    const Case cases[] = {
        {"AUTOTEMP", "Temp-Pass-2026-abcdefgh", "Temp-Pass-2026-abcde", QLineEdit::Password},
        {"EXTERNALONESPAN", "12a345678901", "1234567890", QLineEdit::Normal},
        {"AUTO", "98x76543", "987654", QLineEdit::Password},
        {"GOOGLET", "1234567", "123456", QLineEdit::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        token(QStringLiteral("offline"), QString::fromLatin1(c.device));
        open();
        QLineEdit* code = part<QLineEdit>("codeField");
        QTest::keyClicks(code, c.typed);
        EXPECT_EQ(code->text(), c.kept);
        EXPECT_EQ(code->echoMode(), c.echo);
        if (c.echo == QLineEdit::Password) {
            // The eye shows a hidden code on demand.
            shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("hidden-") + c.device);
            code->actions().first()->trigger();
            EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
        }
        delete panel;
    }
    // A token without id: no code row; Confirm still confirms with whatever the submission holds.
    Signer::instance().token.id.clear();
    service().submissionParams.otp = QStringLiteral("stale");
    open();
    EXPECT_FALSE(part<QWidget>("codeField")->isVisibleTo(panel));
    EXPECT_TRUE(service().submissionParams.otp.isEmpty());  // the opening forgot the earlier code
}

TEST_F(OmniAuthenticationTest, StagesKeepTheTypedCodeAndShowProgressFailureAndCompletion) {
    padesFields(2, 2);
    open();
    QLineEdit* code = part<QLineEdit>("codeField");
    QTest::keyClicks(code, QStringLiteral("4242"));
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("editing"));

    Signer::instance().session.sessionId = QStringLiteral("S-1");
    for (const double percent : {0.2, 0.5, 1.3, -0.2}) {
        service().signProgressStatus.percent = percent;
        panel->showStage(AuthPanelStage::processing);
    }
    EXPECT_EQ(code->text(), QStringLiteral("4242"));
    EXPECT_TRUE(code->hasFocus());
    EXPECT_EQ(part<QProgressBar>("progress")->format(), QStringLiteral("0 %"));
    service().signProgressStatus.percent = 1.3;
    panel->showStage(AuthPanelStage::processing);
    EXPECT_EQ(part<QProgressBar>("progress")->format(), QStringLiteral("100 %"));
    EXPECT_TRUE(part<QWidget>("waiting")->isVisible());
    // Enter does nothing while the run goes on.
    events.clear();
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_FALSE(eventNames().contains(QStringLiteral("ProcessEvent")));
    service().signProgressStatus.percent = 0.5;
    panel->showStage(AuthPanelStage::processing);
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("processing"));

    Signer::instance().session.sessionId.clear();
    Signer::instance().session.code = QStringLiteral("019");
    panel->showStage(AuthPanelStage::failed, false, true);
    EXPECT_EQ(part<QLabel>("failure")->text(),
              MessageErrors::signing(QStringLiteral("019")) + QStringLiteral(" [019]"));
    EXPECT_FALSE(part<QWidget>("waiting")->isVisible());
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("failed"));

    panel->showStage(AuthPanelStage::completed);
    EXPECT_FALSE(part<QPushButton>("confirm")->isVisible());
    events.clear();
    QTest::mouseClick(part<QPushButton>("close"), Qt::LeftButton);
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("FieldUnLockEvent")});
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("completed"));
}

// A run stopped by a close of the window (or a logout) says so and what it did: the documents it signed
// are kept and not saved yet; a run that failed names what it kept as kept before the failure.
TEST_F(OmniAuthenticationTest, AStoppedRunSaysWhatItSignedKeptAndDidNotSave) {
    const QString stopped = QString::fromLatin1(MultidocService::kStoppedCode);
    struct Case {
        QString code;
        QStringList kept;
        QString text;
    };
    const Case cases[] = {
        {stopped,
         {"a.pdf", "b.pdf"},
         MessageErrors::signing(stopped) + " [" + stopped + "]\n" +
             LocaleService::translateParams("code.error.sign.stopped.kept", {"a.pdf, b.pdf"})},
        {stopped, {}, MessageErrors::signing(stopped) + " [" + stopped + "]"},
        {"027",
         {"a.pdf"},
         MessageErrors::signing("027") + " [027]\n" +
             LocaleService::translateParams("code.error.sign.kept", {"a.pdf"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        SignerSession session;
        session.callback(c.code);
        service().keptByLastRun = c.kept;
        EXPECT_EQ(OmniAuthentication::failureText(session), c.text);
    }
    EXPECT_NE(MessageErrors::signing(stopped), MessageErrors::signing(QStringLiteral("XXX")));
    service().keptByLastRun.clear();
}

TEST_F(OmniAuthenticationTest, StayMarkKeepsTheCardOnlyThroughTheUnlockingState) {
    padesFields(1);
    open();
    panel->showStage(AuthPanelStage::none, true);
    EXPECT_EQ(panel->shownStage(), AuthPanelStage::authentication);
    EXPECT_TRUE(panel->isVisible());
    panel->showStage(AuthPanelStage::none, true);
    EXPECT_TRUE(panel->isVisible());
    panel->showStage(AuthPanelStage::none);
    EXPECT_FALSE(panel->isVisible());
    // Without a confirmation just before, the unlocking state shows nothing.
    panel->showStage(AuthPanelStage::none, true);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(OmniAuthenticationTest, TimeStampChoicesActOnlyWhileShownAndCallMeTimersNeverPileUp) {
    test::FakeClock clock;
    clock.install();
    Signer::instance().perm.tsaMax = QStringLiteral("10");
    Signer::instance().perm.tsaNumber = QStringLiteral("9");  // one left for two
    padesFields(2, 2);
    open();
    EXPECT_TRUE(panel->state().tspShort);
    EXPECT_TRUE(panel->state().tspOptionsShown);
    EXPECT_TRUE(part<QWidget>("padesNone")->isVisible());
    QTest::mouseClick(part<QWidget>("padesNone"), Qt::LeftButton);
    EXPECT_EQ(service().submissionParams.timestampPades, ConfirmTimestamp::none);
    EXPECT_TRUE(eventNames().contains(QStringLiteral("AuthenticationEvent")));
    panel->showStage(AuthPanelStage::authentication);
    EXPECT_TRUE(panel->quota().tspOk);
    EXPECT_EQ(confirmColour(), QStringLiteral("#1e8b3c"));
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("choices"));

    // An SMS token: a run of progress states every 200 ms keeps at most one timer of each kind.
    token(QStringLiteral("online"), QStringLiteral("OTPSMS"));
    Signer::instance().session.lastSms = clock.now();
    for (int i = 0; i < 5 * 60 * 5; ++i) {
        clock.advance(200);
        panel->showStage(AuthPanelStage::processing);
        ASSERT_LE(panel->pendingTimers(), 2);
    }
    EXPECT_TRUE(panel->callMeShown());
    delete panel;
}

TEST_F(OmniAuthenticationTest, EveryDeviceShowsItsOwnPictureAndHoverText) {
    padesFields(1);
    const struct {
        const char* device;
        const char* picture;
        const char* hover;
        int width;  // the box: the width asked, or what a picture asked by its height takes
    } cases[] = {
        {"OTPSMS", "otp-sms-green.png", "form.complete.extauth.sms.title", 70},
        {"DPGO6", "vasco.png", "form.complete.extauth.vasco.title", 80},
        {"OATHMOBILE", "logo-oath-mobile-round.png", "form.complete.extauth.oath.title", 70},
        {"TOATHMOBILE", "logo-oath-mobile-round.png", "form.complete.extauth.oath.title", 70},
        {"GOOGLET", "google-auth.png", "form.complete.extauth.authenticator.title", 100},
        {"AUTOTEMP", "otp-static-green.png", "form.complete.extauth.autotemp.title", 100},
        {"OTPEMAIL", "otp-email-green.png", "form.complete.extauth.email.title", 70},
        {"EXTERNALONESPAN", "logo-onespan.png", "form.complete.externaonespan.email.title", 40},
        {"AUTO", "otp-static-green.png", "form.complete.extauth.auto.title", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        token(QStringLiteral("offline"), QString::fromLatin1(c.device));
        open();
        EXPECT_EQ(panel->devicePicture(), QStringLiteral("brand/assets/icon/") + c.picture);
        auto* picture = part<QLabel>("deviceImage");
        ASSERT_FALSE(picture->pixmap().isNull());
        // Every picture fits the 50-high box, in a box as wide as asked.
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->pixmap().deviceIndependentSize().height(), 50);
        const CustomTooltip* hover = CustomTooltip::of(picture);
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(hover->message(), LocaleService::translate(c.hover));
        delete panel;
    }
}

TEST_F(OmniAuthenticationTest, TimeStampChoicesFadeInAndOutOverHalfASecond) {
    test::FakeClock clock;
    clock.install();
    padesFields(2, 2);
    open();
    // Enough time stamps: the choices start hidden, and a panel that opens shows them as they stand.
    ASSERT_FALSE(panel->state().tspShort);
    EXPECT_EQ(panel->optionsOpacity(true), 0);
    EXPECT_FALSE(part<QWidget>("padesNone")->isVisible());
    auto* clockIcon = part<QWidget>("padesLineClock");
    const int lineTop = part<QWidget>("padesLine")->y();
    // The clock shows them: they fade in.
    QTest::mouseClick(clockIcon, Qt::LeftButton);
    EXPECT_TRUE(panel->state().tspOptionsShown);
    EXPECT_NEAR(panel->optionsOpacity(true), 0, 0.05);
    clock.advance(256);
    EXPECT_NEAR(panel->optionsOpacity(true), 0.5, 0.05);
    shoot(&host, QStringLiteral("omni_authentication"), QStringLiteral("choices-fading-in"));
    clock.advance(256);
    EXPECT_EQ(panel->optionsOpacity(true), 1);
    EXPECT_TRUE(part<QWidget>("padesNone")->isVisible());
    // A state that arrives meanwhile does not start it again.
    panel->showStage(AuthPanelStage::authentication);
    EXPECT_EQ(panel->optionsOpacity(true), 1);
    // Again: they fade out, from where they stand, and keep their room so the lines stay in place.
    QTest::mouseClick(clockIcon, Qt::LeftButton);
    clock.advance(128);
    EXPECT_NEAR(panel->optionsOpacity(true), 0.75, 0.05);
    // Back in before it is out: from 0.744 to 1 over a new half second.
    QTest::mouseClick(clockIcon, Qt::LeftButton);
    clock.advance(64);
    EXPECT_NEAR(panel->optionsOpacity(true), 0.777, 0.01);
    QTest::mouseClick(clockIcon, Qt::LeftButton);
    // A choice pressed while they fade out does nothing.
    clock.advance(100);
    events.clear();
    const ConfirmTimestamp before = service().submissionParams.timestampPades;
    QTest::mouseClick(part<QWidget>("padesNone"), Qt::LeftButton);
    EXPECT_EQ(service().submissionParams.timestampPades, before);
    EXPECT_FALSE(eventNames().contains(QStringLiteral("AuthenticationEvent")));
    clock.advance(416);  // the first frame past the half second
    EXPECT_EQ(panel->optionsOpacity(true), 0);
    EXPECT_FALSE(part<QWidget>("padesNone")->isVisible());
    EXPECT_EQ(part<QWidget>("padesLine")->y(), lineTop);
    delete panel;
}

// A code pasted as its message carries it stands as the code: a device's digits lose the blanks and
// separators around and within them; a temporary password loses only the blanks and line breaks around it.
TEST_F(OmniAuthenticationTest, APastedCodeStandsAsTheCode) {
    padesFields(1);
    const struct {
        const char* device;
        QString pasted;
        QString kept;
    } cases[] = {
        {"GOOGLET", QStringLiteral(" 123 456\n"), QStringLiteral("123456")},
        {"AUTOTEMP", QStringLiteral("\n  Temp-Pass 2026 "), QStringLiteral("Temp-Pass 2026")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        token(QStringLiteral("offline"), QString::fromLatin1(c.device));
        open();
        QLineEdit* code = part<QLineEdit>("codeField");
        code->insert(c.pasted);
        EXPECT_EQ(code->text(), c.kept);
        delete panel;
    }
}

}  // namespace
