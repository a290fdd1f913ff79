// The signing confirmation panel and the workspace tour on a real desktop: every code device's picture
// beside the code field, the Confirm button's own 250-wide hover text and the clock's rich one under the
// real pointer, the time-stamp choices fading in over half a second after a click, and the tour's marker
// pulsing around its control; the code field emptied by a new code or the code's end; and the card in a
// window 480 pixels wide, every control reached by the pointer and by Tab. Images under
// build/test-output/<Suite>.<Test>/.
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "standalone_screens/shared_views/widget_vari.h"
#include "support/desktop_rig.h"
#include "support/fake_clock.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/tour/omni_tour.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::DesktopRig;

namespace {

class ConfirmTourDesktopTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        WorkspaceViewTest::SetUp();
        Signer::instance().perm = SignerPerm();
        Signer::instance().perm.signMax = QStringLiteral("-1");
        Signer::instance().perm.tsaMax = QStringLiteral("-1");
        Signer::instance().hideTutorial = QStringLiteral("1");
        Signer::instance().autoTutorial = false;
        SignerSettings::instance().tspPades = true;
        DesktopRig::instance().show(&host, QSize(1200, 800));
    }
    void TearDown() override {
        SignerSettings::instance().tspPades = false;
        WorkspaceViewTest::TearDown();
    }
    static void token(const QString& device) {
        Signer::instance().token.type = QStringLiteral("offline");
        Signer::instance().token.device = device;
        Signer::instance().token.id = QStringLiteral("T-1");
    }
    template <typename W>
    static W* part(QWidget* panel, const char* name) {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
};

}  // namespace

TEST_F(ConfirmTourDesktopTest, DevicePicturesHoverTextsFadeAndPulse) {
    DesktopRig& rig = DesktopRig::instance();
    const auto document = add(QStringLiteral("a.pdf"), pdf());
    showAll();
    stack().selectByKey(document->key);
    for (int i = 0; i < 2; ++i) fields().addSignPadesHandle()->fieldSettings.tsp = true;

    // Each device's picture beside the code field: the code rows of all of them in one image.
    const char* devices[] = {"OTPSMS",   "DPGO6",    "OATHMOBILE",      "GOOGLET",
                             "AUTOTEMP", "OTPEMAIL", "EXTERNALONESPAN", "AUTO"};
    QImage rows(600, 70 * int(std::size(devices)), QImage::Format_ARGB32);
    rows.fill(Qt::white);
    QPainter sheet(&rows);
    int y = 0;
    for (const char* device : devices) {
        SCOPED_TRACE(device);
        token(QString::fromLatin1(device));
        auto* panel = new OmniAuthentication(&host);
        OmniAuthentication::initValues();
        panel->showStage(AuthPanelStage::authentication);
        rig.sync();
        auto* picture = part<QLabel>(panel, "deviceImage");
        ASSERT_TRUE(picture->isVisible());
        const QRect box(picture->mapTo(&host, QPoint(0, 0)), picture->size());
        const QImage shown = rig.grab(&host);
        // Something is drawn in the box: the picture, not an empty label.
        int ink = 0;
        for (int py = box.top(); py <= box.bottom(); ++py)
            for (int px = box.left(); px <= box.right(); ++px)
                if (qGray(shown.pixel(px, py)) < 200) ++ink;
        EXPECT_GT(ink, 150);
        const QRect row(panel->card()->mapTo(&host, QPoint(0, 0)).x(), box.top() - 10, 600, 70);
        sheet.drawImage(QPoint(0, y), shown.copy(row));
        sheet.setPen(Qt::black);
        sheet.drawText(QPoint(6, y + 14), QString::fromLatin1(device));
        y += 70;
        delete panel;
    }
    sheet.end();
    rows.save(rig.outputDir() + QStringLiteral("/01-device-pictures.png"));

    // The Confirm button's hover text: the workspace's own grey box, 250 wide, after the pointer rests.
    token(QStringLiteral("GOOGLET"));
    auto* panel = new OmniAuthentication(&host);
    OmniAuthentication::initValues();
    panel->showStage(AuthPanelStage::authentication);
    rig.sync();
    auto* confirm = part<QPushButton>(panel, "confirm");
    rig.moveTo(confirm);
    rig.wait(500);
    const CustomTooltip* confirmHover = CustomTooltip::of(confirm);
    ASSERT_NE(confirmHover, nullptr);
    ASSERT_TRUE(confirmHover->isShown());
    EXPECT_EQ(confirmHover->bubble()->width(), 250);
    rig.shot(QStringLiteral("02-confirm-hover"));

    // The clock's rich hover text, 300 wide.
    auto* clockIcon = part<QWidget>(panel, "padesLineClock");
    rig.moveTo(clockIcon);
    rig.wait(500);
    EXPECT_FALSE(confirmHover->isShown());
    const CustomTooltip* clockHover = CustomTooltip::of(clockIcon);
    ASSERT_NE(clockHover, nullptr);
    ASSERT_TRUE(clockHover->isShown());
    EXPECT_EQ(clockHover->bubble()->width(), 300);
    rig.shot(QStringLiteral("03-clock-hover"));

    // A click on the clock: the choices fade in over half a second.
    EXPECT_EQ(panel->optionsOpacity(true), 0);
    rig.click(clockIcon);
    rig.wait(200);
    const double part1 = panel->optionsOpacity(true);
    rig.parkPointer();
    rig.shot(QStringLiteral("04-choices-fading-in"));
    EXPECT_GT(part1, 0.1);
    EXPECT_LT(part1, 0.9);
    rig.wait(500);
    EXPECT_EQ(panel->optionsOpacity(true), 1);
    rig.shot(QStringLiteral("05-choices-shown"));
    // The choices take the real pointer once shown.
    events.clear();
    rig.click(part<QWidget>(panel, "padesNone"));
    EXPECT_EQ(service().submissionParams.timestampPades, ConfirmTimestamp::none);
    EXPECT_TRUE(eventNames().contains(QStringLiteral("AuthenticationEvent")));
    delete panel;

    // The tour's marker pulses around the control it points at.
    auto* page = new QWidget(&host);
    page->setGeometry(host.rect());
    page->setObjectName(QStringLiteral("page"));
    page->setStyleSheet(QStringLiteral("#page { background: white; }"));
    auto* upload = new QPushButton(QStringLiteral("Upload"), page);
    upload->setObjectName(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.upload")));
    upload->setGeometry(300, 120, 140, 40);
    auto* tour = new OmniTour(page);
    page->show();
    rig.sync();
    OmniTour::startFromHeader(true);
    ASSERT_TRUE(tour->isShowing());
    const double first = tour->pulsePhase();
    rig.wait(300);
    rig.shot(QStringLiteral("06-tour-pulse-a"));
    const double second = tour->pulsePhase();
    rig.wait(300);
    rig.shot(QStringLiteral("07-tour-pulse-b"));
    EXPECT_NE(first, second);
    EXPECT_GE(second, 0);
    OmniTour::hideTour();
    EXPECT_EQ(tour->pulsePhase(), -1);
    delete page;
}

// The code field of an SMS code: what was typed goes when a new code is sent while the card shows (a
// choice asked for one), and the new code starts from an empty field with the keyboard in it; typed, it
// goes to the workspace with the code request it answers; when that code stops being pending the field
// empties once, and what is typed after it stays.
TEST_F(ConfirmTourDesktopTest, ANewCodeOrTheCodesEndEmptiesTheCodeField) {
    DesktopRig& rig = DesktopRig::instance();
    test::FakeClock clock;
    clock.install();
    const auto document = add(QStringLiteral("a.pdf"), pdf());
    showAll();
    stack().selectByKey(document->key);
    fields().addSignPadesHandle();
    Signer& signer = Signer::instance();
    signer.token.type = QStringLiteral("online");
    signer.token.device = QStringLiteral("OTPSMS");
    signer.token.id = QStringLiteral("T-1");
    SignerSession& session = signer.session;
    session.setSmsUuid(QStringLiteral("u-1"), QStringLiteral("ABC"));

    auto* panel = new OmniAuthentication(&host);
    OmniAuthentication::initValues();
    panel->showStage(AuthPanelStage::authentication);
    rig.sync();
    auto* code = part<QLineEdit>(panel, "codeField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->hasFocus(); }, 3000));
    rig.type(QStringLiteral("111111"));
    EXPECT_EQ(code->text(), "111111");
    rig.shot(QStringLiteral("01-code-typed"));

    // The authentication step sent a new code and the card shows its state.
    session.setSmsUuid(QStringLiteral("u-2"), QStringLiteral("DEF"));
    panel->showStage(AuthPanelStage::authentication);
    rig.sync();
    EXPECT_EQ(code->text(), "");
    EXPECT_TRUE(code->hasFocus());
    rig.shot(QStringLiteral("02-new-code"));
    rig.type(QStringLiteral("222222"));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(last<OnOtpTypedEvent>());
    EXPECT_EQ(last<OnOtpTypedEvent>()->otp, "222222");
    EXPECT_EQ(last<OnOtpTypedEvent>()->otpRequest, session.otpRequest());

    // Ten minutes: the code is no longer pending and the field empties, once.
    clock.advance(SignerSession::kSmsPendingMinutes * 60'000 - 1'000);
    EXPECT_EQ(code->text(), "222222");
    clock.advance(1'000);
    rig.sync();
    EXPECT_EQ(code->text(), "");
    rig.shot(QStringLiteral("03-code-ended"));
    rig.type(QStringLiteral("3"));
    panel->showStage(AuthPanelStage::authentication);
    rig.sync();
    EXPECT_EQ(code->text(), "3");
    delete panel;
}

// A window 480 pixels wide (a small screen): the card, 600 wide on wider windows and cut at both sides here
// before, is as wide as the window leaves; its header and choices wrap. Every control lies in the window,
// a choice takes the real pointer, and Tab reaches each choice, the code field and both buttons.
TEST_F(ConfirmTourDesktopTest, InANarrowWindowTheCardFitsAndEveryControlIsReached) {
    DesktopRig& rig = DesktopRig::instance();
    rig.show(&host, QSize(480, 800));
    const auto document = add(QStringLiteral("a.pdf"), pdf());
    showAll();
    stack().selectByKey(document->key);
    for (int i = 0; i < 3; ++i) fields().addSignPadesHandle()->fieldSettings.tsp = i < 2;
    fields().addSignCadesHandle();
    SignerSettings::instance().tspCades = true;
    token(QStringLiteral("OTPSMS"));
    auto* panel = new OmniAuthentication(&host);
    OmniAuthentication::initValues();
    panel->showStage(AuthPanelStage::authentication);
    rig.sync();
    // The time-stamp choices shown by the clock.
    rig.click(part<QWidget>(panel, "padesLineClock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->optionsOpacity(true) == 1; }, 3000));
    rig.parkPointer();
    rig.shot(QStringLiteral("10-narrow-card"));
    const auto inHost = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size());
    };
    QWidget* card = panel->card();
    EXPECT_TRUE(host.rect().contains(inHost(card)));
    EXPECT_EQ(card->width(), 480 - 16);
    const std::vector<QWidget*> targets = DesktopRig::mouseTargets(&host, card);
    EXPECT_GE(targets.size(), 8U);
    for (QWidget* target : targets)
        EXPECT_TRUE(inHost(card).contains(inHost(target))) << DesktopRig::describe(target).toStdString();

    // The pointer: a choice.
    events.clear();
    rig.click(part<QWidget>(panel, "padesAll"));
    EXPECT_EQ(service().submissionParams.timestampPades, ConfirmTimestamp::all);
    // The keyboard: from the code field round the card.
    part<QWidget>(panel, "codeField")->setFocus();
    rig.sync();
    const std::vector<test::FocusStop> stops = rig.walkTabs(&host, 40, QStringLiteral("11-narrow"));
    QStringList reached;
    for (const test::FocusStop& stop : stops) {
        if (!stop.widget) continue;
        reached << stop.widget->objectName();
        EXPECT_TRUE(host.rect().contains(stop.box)) << stop.name.toStdString();
    }
    for (const char* name : {"padesLineClock", "padesNone", "padesAll", "padesChoose", "cadesLineClock",
                             "cadesNone", "cadesAll", "codeField", "cancel", "confirm"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)))
            << name << " " << reached.join(' ').toStdString();
    SignerSettings::instance().tspCades = false;
    delete panel;
}
