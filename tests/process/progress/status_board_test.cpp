// The process status board, its pollers under the fake clock, and the progress records.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

#include "core/logging/logger.h"
#include "model/process_platform/calvix_document.h"
#include "model/progress/process/global_signing_state.h"
#include "model/progress/process/stream_completing.h"
#include "model/progress/process/stream_signing.h"
#include "process/documents/stack_service.h"
#include "process/documents/upload_service.h"
#include "process/progress/app_v3_initializing_status.h"
#include "process/progress/stream_choosing.h"
#include "process/progress/stream_init_page.h"
#include "process/progress/stream_init_process.h"
#include "process/progress/stream_uploading.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

using test::runTask;

// Checks the status pollers and progress records by moving a fake clock instead of waiting. A test
// sets a value on the board singleton, in a service or in a record, subscribes where a poller is
// involved, advances the clock and compares what the handler received. The three records are
// fixture members, and uploading also reads signing, so a failure set there shows up in its own
// reading. Logged messages are gathered in lines for the tests that check the log.
class StatusBoardTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        // Registered after the base set-up, so messages logged during that set-up are not in
        // lines. The listener holds this and may run only while the fixture lives.
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
    }

    test::FakeClock clock;
    QStringList lines;
    StreamSigning signing;
    // Members are built in declaration order, so signing has to stay declared above uploading.
    StreamUploading uploading{signing};
    StreamCompleting completing;
};

// One poller of the board under test: its period, how to make its status final, how to subscribe.
struct PollerCase {
    const char* name;
    qint64 period;
    // Runs before subscribe, so the very first reading is already the final one.
    std::function<void()> makeFinal;
    // Turns the typed reading into text, which lets six different enumerations share one list of
    // expected strings. The caller owns the returned Poller, and destroying it cancels the
    // subscription.
    std::function<std::unique_ptr<Poller>(std::function<void(QString)>)> subscribe;
};

// The returned cases refer to both records, so they may be used only while those live. Their order
// has to match the finals list of the test that runs them.
std::vector<PollerCase> pollerCases(StreamUploading& uploading, StreamCompleting& completing) {
    auto& board = GlobalSigningState::instance();
    return {
        {"app", 200, [&] { board.appStatus = AppV3StateType::failure; },
         [](auto sink) { return AppV3InitializingStatus().check([sink](auto s) { sink(toString(s)); }); }},
        {"process", 500, [&] { board.processStatus = ProcessStateType::initialized; },
         [](auto sink) { return StreamInitProcess().check([sink](auto s) { sink(toString(s)); }); }},
        {"page", 200, [&] { board.pageStatus = PageStateType::failure; },
         [](auto sink) { return StreamInitPage().check([sink](auto s) { sink(toString(s)); }); }},
        {"choosing", 200, [] { UploadService::instance().uploadCompleted(); },
         [](auto sink) { return StreamChoosing().check([sink](auto s) { sink(toString(s)); }); }},
        {"uploading", 200, [] { runTask(StackService::instance().reset()); },
         [&](auto sink) { return uploading.check([sink](auto s) { sink(toString(s)); }); }},
        {"completing", 200, [&] { board.completeStatus = CompleteStatusType::signed_; },
         [&](auto sink) { return completing.check([sink](auto s) { sink(toString(s)); }); }},
    };
}

// For the period 200 this means nothing at 0, nothing at 199, one reading at 200, and none in the
// 2000 that follow.
TEST_F(StatusBoardTest, FinalStatusIsReportedOnePeriodAfterSubscriptionAndEndsTheStream) {
    // Matched to the cases by position through i, so a new poller case needs its entry at the same
    // place.
    const QStringList finals = {"AppV3StateType.failure",       "ProcessStateType.initialized",
                                "PageStateType.failure",        "ChoosingStatusType.completed",
                                "UploadingStateType.completed", "CompleteStatusType.signed"};
    int i = 0;
    for (const PollerCase& c : pollerCases(uploading, completing)) {
        SCOPED_TRACE(c.name);
        c.makeFinal();
        QStringList readings;
        // Declared after readings and therefore destroyed before it, so the handler never outlives
        // the list it writes to.
        auto subscription = c.subscribe([&](const QString& r) { readings << r; });
        EXPECT_TRUE(readings.isEmpty());
        clock.advance(c.period - 1);
        EXPECT_TRUE(readings.isEmpty());
        clock.advance(1);
        EXPECT_EQ(readings, QStringList{finals[i++]});
        clock.advance(c.period * 10);
        EXPECT_EQ(readings.size(), 1);
        // The subscription is still owned here, so it was the final value that stopped the poller,
        // not its destruction.
        EXPECT_FALSE(subscription->isActive());
    }
}

TEST_F(StatusBoardTest, StatusThatNeverEndsStopsAfterExactlyTenThousandReadings) {
    GlobalSigningState::instance().processStatus = ProcessStateType::initializing;
    int readings = 0;
    auto subscription = StreamInitProcess().check([&](ProcessStateType) { ++readings; });
    // Passes 12,000 periods of 500, or 6,000,000 in all. The span has to exceed kTickLimit
    // periods, or the count would show where the clock stopped and not where the poller did.
    clock.advance(500LL * 12'000);
    EXPECT_EQ(readings, Poller::kTickLimit);
    EXPECT_FALSE(subscription->isActive());
}

TEST_F(StatusBoardTest, CancelledSubscriptionDeliversNothingMore) {
    GlobalSigningState::instance().pageStatus = PageStateType::initializing;
    int readings = 0;
    auto subscription = StreamInitPage().check([&](PageStateType) { ++readings; });
    // Two periods of 200 give the two readings expected below; the ten periods after the reset
    // must add none.
    clock.advance(400);
    subscription.reset();
    clock.advance(2000);
    EXPECT_EQ(readings, 2);

    // A handler that cancels its own subscription on a reading, as the controller does at a final value.
    std::unique_ptr<Poller> own;
    int handled = 0;
    // The handler finds own already assigned, because check delivers nothing before the clock
    // moves. The reset is its last statement, so nothing captured is used after the Poller that
    // called it is gone.
    own = StreamInitPage().check([&](PageStateType) {
        ++handled;
        own.reset();
    });
    clock.advance(2000);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(StatusBoardTest, StartUpReadingsAreLoggedWithTheirNumber) {
    auto& board = GlobalSigningState::instance();
    board.appStatus = AppV3StateType::initializing;
    auto subscription = AppV3InitializingStatus().check([](AppV3StateType) {});
    // Two periods give two log lines, numbered from 0.
    clock.advance(400);
    EXPECT_TRUE(lines.contains("ON.INITIALIZE.STREAM.INITIALIZING initializing : 0 initializing|none"));
    EXPECT_TRUE(lines.contains("ON.INITIALIZE.STREAM.INITIALIZING initializing : 1 initializing|none"));
}

TEST_F(StatusBoardTest, CompletionProgressNeverPassesOneAndShowsWholePercents) {
    struct Case {
        int n;
        int steps;
        double percent;
        QString text;
    };
    // The pair 7 and 12 takes more steps than announced and has to stay at 1. Two steps of three
    // give 0.667, shown rounded as "67 %" and not cut to 66.
    for (const Case& c : {Case{4, 4, 1.0, "100 %"}, Case{20, 1, 0.05, "5 %"}, Case{7, 7, 1.0, "100 %"},
                          Case{7, 12, 1.0, "100 %"}, Case{3, 2, 2.0 / 3, "67 %"}}) {
        SCOPED_TRACE(c.n * 100 + c.steps);
        // The same record serves all cases, so init also has to start percent again: after 4 of 4
        // steps it stands at 1.0, and the next case expects 0.05.
        completing.init(c.n);
        EXPECT_DOUBLE_EQ(completing.step, 1.0 / c.n);
        for (int s = 0; s < c.steps; ++s) {
            completing.percentStep(QStringLiteral("PADES"));
            EXPECT_LE(completing.percent, 1.0);
        }
        // Adding 1/7 seven times need not give exactly 1.0 in floating point, hence the tolerance.
        EXPECT_NEAR(completing.percent, c.percent, 1e-9);
        EXPECT_EQ(completing.percentStatusTxt(), c.text);
    }
    completing.init(20);
    completing.percent = 0.95;
    completing.percentStep(QStringLiteral("SAVED"));
    EXPECT_EQ(completing.percent, 1.0);
    // The logged numbers are the count 20, the step 1/20, and the progress before and after the
    // step.
    EXPECT_EQ(lines
                  .filter(QRegularExpression(
                      "^STREAM\\.SIGNING\\.2 SAVED\\|20\\|0\\.05\\|0\\.95\\|1\\.00\\|MILLS:"))
                  .size(),
              1);
    completing.percent = 0.45;
    EXPECT_EQ(completing.percentStatusTxt(), "45 %");
    completing.percent = -0.2;
    EXPECT_EQ(completing.percentStatus(), 0);
    // A progress set above 1 from outside reads 1 and takes the board's completion status.
    GlobalSigningState::instance().completeStatus = CompleteStatusType::completed;
    completing.percent = 1.5;
    EXPECT_EQ(completing.percentStatus(), 1);
    EXPECT_EQ(completing.status, CompleteStatusType::completed);
}

TEST_F(StatusBoardTest, LoadingEndsFailedOnlyWhileTheLastLocalSaveFailed) {
    runTask(StackService::instance().reset());
    auto& stack = StackService::instance();
    for (int i = 1; i <= 3; ++i) {
        CalvixDocument document;
        document.name = QStringLiteral("doc%1.pdf").arg(i);
        document.contentB64 = QString::fromLatin1(QByteArray("%PDF-1.4").toBase64());
        stack.addCalvixDoc(document);
    }
    uploading.init(3);
    for (int i = 1; i <= 3; ++i) {
        // In the third round two documents are rendered and the reading is still waiting, so one
        // open document is enough to hold it back.
        EXPECT_EQ(uploading.reading(), UploadingStateType::waiting);
        stack.get(i)->isRendered = true;
        uploading.percentStep();
    }
    EXPECT_NEAR(uploading.percent, 1.0, 1e-9);
    // No reading is taken after the last step, so percentStep itself has to bring status up to
    // date.
    EXPECT_EQ(uploading.status, UploadingStateType::completed);

    // A failed local save: the reload right after it still reports failed, until the next run resets it.
    signing.percentStep(QStringLiteral("STORD.ERR"));
    signing.status = SigningStatusType::failed;
    uploading.init(3);
    // All three documents are still rendered, so the failed save outranks a finished load, and
    // init on uploading does not clear it.
    EXPECT_EQ(uploading.reading(), UploadingStateType::failed);
    signing.reset();
    EXPECT_EQ(signing.status, SigningStatusType::processing);
    EXPECT_EQ(signing.percent, 0);
    uploading.init(3);
    EXPECT_EQ(uploading.reading(), UploadingStateType::completed);
}

TEST_F(StatusBoardTest, AtMostOnePanelIsOpenAfterAnySequenceOfPanelChanges) {
    auto& board = GlobalSigningState::instance();
    const SigningPanel panels[] = {SigningPanel::info, SigningPanel::thumbnails, SigningPanel::fieldSigned,
                                   SigningPanel::fieldSigning};
    const ModalStateType statuses[] = {ModalStateType::hidden, ModalStateType::loading,
                                       ModalStateType::loaded};
    // The fixed seed repeats the same 6000 changes in each run. The board is not reset between
    // sequences, so each starts from the state the last one left.
    std::mt19937 random(20260305);
    for (int sequence = 0; sequence < 500; ++sequence) {
        for (int change = 0; change < 12; ++change) {
            const SigningPanel panel = panels[random() % 4];
            const ModalStateType status = statuses[random() % 3];
            board.setPanel(panel, status);
            int open = 0;
            for (SigningPanel p : panels) open += board.panel(p) != ModalStateType::hidden;
            ASSERT_LE(open, 1);
            ASSERT_EQ(board.panel(panel), status);
            // Hiding a panel closes the others too: with thumbnails loaded, setting info to hidden
            // must leave none open, not one.
            ASSERT_EQ(open, status == ModalStateType::hidden ? 0 : 1);
        }
    }
    EXPECT_EQ(board.infoStatus, board.panel(SigningPanel::info));
    EXPECT_EQ(board.fieldSigningStatus, board.panel(SigningPanel::fieldSigning));
}

TEST_F(StatusBoardTest, EnumerationsPrintTheirTypeAndValueNames) {
    // The enumerator ends in an underscore because signed is a C++ keyword; the printed name drops
    // it.
    EXPECT_EQ(toString(CompleteStatusType::signed_), "CompleteStatusType.signed");
    EXPECT_EQ(valueName(CompleteStatusType::notprocessable), "notprocessable");
    EXPECT_EQ(toString(ModalStateType::hidden), "ModalStateType.hidden");
    EXPECT_EQ(toString(SignerActionStateType::failed), "SignerActionStateType.failed");
    EXPECT_EQ(toString(CommandStateType::changed), "CommandStateType.changed");
    EXPECT_EQ(toString(PageWaitingType::waiting), "PageWaitingType.waiting");
}

}  // namespace
}  // namespace velmora::process
