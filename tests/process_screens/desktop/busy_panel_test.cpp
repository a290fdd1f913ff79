// The busy panel over the document body while a case's document arrives on a slow link, on the desktop rig
// at the program's two scales: the count of the documents drawn and the line that says how far the bytes
// have come stand under the spinner, clear of it, in a colour readable on the panel's grey (a contrast of
// 4.5 to 1 at least, as common accessibility guidance asks of text). Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include "core/localization/locale_service.h"
#include "core/utils/clock.h"
#include "model/process_case/process_bean.h"
#include "model/progress/process/global_signing_state.h"
#include "process/controller/signer_state.h"
#include "process_screens/signing_page/signing_loading.h"
#include "support/desktop_rig.h"
#include "support/fake_clock.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;
using namespace velmora::process;

namespace {

class ProcessBusyPanel : public test::ServicesTest {
protected:
    // The body's panel while 2.5 MB of the case's one document (5.2 MB) have arrived and no document is
    // drawn yet.
    void expectReadableClearOfTheSpinner() {
        test::DesktopRig& rig = test::DesktopRig::instance();
        // The program's clock stands still: the line shows while the bytes moved lately, however long a
        // loaded machine takes to show the window.
        test::FakeClock clock;
        clock.install();
        test::engageProcessLaunch(QStringLiteral("LC-QES-1"));
        AppStyle::init();
        test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
        GlobalSigningState& board = GlobalSigningState::instance();
        board.pageWaiting = PageWaitingType::waiting;
        board.transfer = {PlatformTransfer::Direction::arriving, 2'500'000, 5'200'000,
                          Clock::instance().nowMs()};
        // The case lists the one document on its way: it is counted before it arrives.
        CalvixCase listed;
        listed.documents.resize(1);
        ProcessBean::instance().loaded(listed);
        const auto forget = qScopeGuard([] { ProcessBean::instance().reset(); });
        QWidget host;
        auto* overlay = new SigningLoadingCenter(&host);
        rig.show(&host, QSize(900, 480));
        overlay->setGeometry(host.rect());
        overlay->applyState(DocUpoadingState());
        rig.wait(300);
        rig.shot("01-transfer-line");
        const QString moving = stillMovingText(board.transfer);
        ASSERT_FALSE(moving.isEmpty());
        EXPECT_EQ(overlay->panel()->text(), QStringLiteral("0 / 1\n") + moving);

        // Clear of the spinner: the text lies wholly under it, and within the panel.
        const auto* text = overlay->panel()->findChild<MyText*>(QStringLiteral("BusyText"));
        ASSERT_NE(text, nullptr);
        const QWidget* spinner = overlay->panel()->spinner();
        const QRect textBox(text->mapTo(&host, QPoint(0, 0)), text->size());
        const QRect spinnerBox(spinner->mapTo(&host, QPoint(0, 0)), spinner->size());
        EXPECT_FALSE(textBox.intersects(spinnerBox));
        EXPECT_GT(textBox.top(), spinnerBox.bottom());
        EXPECT_TRUE(host.rect().contains(textBox));

        // Readable: the text's ink on the panel's grey, as the screen shows them.
        const QImage screen = rig.grab(&host);
        const double scale = double(screen.width()) / host.width();
        const QColor ground = screen.pixelColor(QPoint(int(5 * scale), int(5 * scale)));
        double best = 1;
        QRect ink;
        for (int y = int(textBox.top() * scale); y < int(textBox.bottom() * scale); ++y)
            for (int x = int(textBox.left() * scale); x < int(textBox.right() * scale); ++x) {
                const double c = test::contrastRatio(screen.pixelColor(x, y), ground);
                best = std::max(best, c);
                if (c > 1.5) ink |= QRect(x, y, 1, 1);
            }
        EXPECT_GE(best, 4.5) << ground.name().toStdString();
        // Two lines of text were drawn: the count and the transfer line.
        EXPECT_GT(ink.height(), 2 * text->fontMetrics().height() * scale * 0.8) << ink.height();
    }
};

// The same at the program's scale 2 (the rig's screen for a suite so named). CTest runs each test alone
// and so at that scale; in a run of the whole executable the rig's screen is already up and it skips.
class ProcessBusyPanelAtScale2 : public ProcessBusyPanel {
protected:
    void SetUp() override {
        if (test::DesktopRig::instance().scale() != 2) GTEST_SKIP() << "runs alone, at scale 2";
        ProcessBusyPanel::SetUp();
    }
};

}  // namespace

TEST_F(ProcessBusyPanel, TheTransferLineIsReadableAndClearOfTheSpinner) {
    expectReadableClearOfTheSpinner();
}

TEST_F(ProcessBusyPanelAtScale2, TheTransferLineIsReadableAndClearOfTheSpinner) {
    expectReadableClearOfTheSpinner();
}
