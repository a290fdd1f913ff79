// The workspace's progress records and their polls, and how a signing run reads the confirmation
// panel's choices.
#include <gtest/gtest.h>

#include "model/documents/standalone/confirm_timestamp.h"
#include "standalone/documents/multidoc_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "workspace_model/confirmation/confirm_cades_type.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The polls in these tests run on the fake clock, so time passes only when a test calls `advance`,
// and readings can be counted to the millisecond.
class ProgressRecordsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
    }
    test::FakeClock clock;
};

}  // namespace

TEST_F(ProgressRecordsTest, SigningProgressStaysAtOneOnceReached) {
    SignProgressStatus progress;
    // The step that crosses one is stored as it falls, 0.95 + 0.1 = 1.05, and only the text is
    // capped at 100 %. The next step then sets the value to exactly 1.0 instead of adding up to
    // 1.15.
    progress.percent = 0.95;
    progress.step = 0.1;
    progress.percentStep(QStringLiteral("PADES"));
    EXPECT_DOUBLE_EQ(progress.percent, 1.05);
    EXPECT_EQ(progress.percentStatusTxt(), "100 %");
    progress.percentStep(QStringLiteral("CADES"));
    EXPECT_EQ(progress.percent, 1.0);
    EXPECT_EQ(progress.percentStatusTxt(), "100 %");

    // The text is held at 0 % for a negative value and rounded to the nearest whole percent, so
    // 0.996 already reads 100 % although `percent` is still below one.
    const std::pair<double, const char*> shown[] = {
        {-0.2, "0 %"}, {0.35, "35 %"}, {0.004, "0 %"}, {0.996, "100 %"}};
    for (const auto& [percent, text] : shown) {
        progress.percent = percent;
        EXPECT_EQ(progress.percentStatusTxt(), text) << percent;
    }
    // `init` must clear the 0.996 left by the loop. The step is one over the count, 1 / 4 = 0.25,
    // which a double holds exactly, hence the plain comparison.
    progress.init(4);
    EXPECT_EQ(progress.count, 4);
    EXPECT_EQ(progress.percent, 0);
    EXPECT_EQ(progress.step, 0.25);
    EXPECT_EQ(progress.status, SignProgressStatusType::processing);
}

TEST_F(ProgressRecordsTest, RenderingPollSettlesWhenNothingIsLeftToRender) {
    struct Case {
        int waiting;
        SignProgressStatusType lastRun;
        UploadingStatusType expected;
    };
    // The last run's status counts only when no document waits: a failed run then gives failed, a
    // run still processing gives completed. With two documents waiting, the same failed run reads
    // as waiting.
    const Case cases[] = {{0, SignProgressStatusType::processing, UploadingStatusType::completed},
                          {0, SignProgressStatusType::failed, UploadingStatusType::failed},
                          {2, SignProgressStatusType::failed, UploadingStatusType::waiting}};
    MultidocService& service = MultidocService::instance();
    for (const Case& c : cases) {
        service.uploadingStatus.documentsToRender = [&c] { return c.waiting; };
        service.signProgressStatus.status = c.lastRun;
        service.uploadingStatus.init(3);
        EXPECT_NEAR(service.uploadingStatus.step, 1.0 / 3, 1e-12);
        QList<UploadingStatusType> readings;
        // The callback's result steers the poll: true ends it, false asks for another reading.
        auto poll = service.uploadingStatus.check([&](UploadingStatusType status) {
            readings << status;
            return status != UploadingStatusType::waiting;
        });
        // The first reading comes after a full 200 ms, not at the start.
        clock.advance(199);
        EXPECT_TRUE(readings.isEmpty());
        clock.advance(1);
        EXPECT_EQ(readings, QList<UploadingStatusType>{c.expected});
        // Another 400 ms is time for two more readings, so a poll that should have ended would
        // show as active here.
        clock.advance(400);
        EXPECT_EQ(poll->isActive(), c.expected == UploadingStatusType::waiting);
    }
    // The service is a singleton and outlives this test, while the last callback refers to the
    // local `cases`; it must be replaced before they go.
    service.uploadingStatus.documentsToRender = [] { return 0; };
}

TEST_F(ProgressRecordsTest, PollsEndByThemselvesAfterTenThousandReadings) {
    SelectingStatusType picked = SelectingStatusType::selecting;
    SelectiongStatus selecting;
    EXPECT_EQ(selecting.status(), SelectingStatusType::undefined);
    // The source reads `picked` by reference, so the change made below is seen by the next
    // reading.
    selecting.source = [&picked] { return picked; };
    int readings = 0;
    SelectingStatusType last = SelectingStatusType::undefined;
    auto poll = selecting.check([&](SelectingStatusType status) {
        ++readings;
        last = status;
        // Never asking to stop leaves the poll's own limit as the one thing that can end it.
        return false;
    });
    clock.advance(200LL * 9999);
    EXPECT_EQ(readings, 9999);
    EXPECT_TRUE(poll->isActive());
    picked = SelectingStatusType::finished;
    // The 10,000th reading still delivers the real status, here finished, before the poll ends.
    clock.advance(200);
    EXPECT_EQ(last, SelectingStatusType::finished);
    // Time for ten more readings, none of which may arrive.
    clock.advance(2000);
    EXPECT_EQ(readings, 10000);
    EXPECT_FALSE(poll->isActive());
}

TEST_F(ProgressRecordsTest, RunReadsTheTimeStampChoicePerKind) {
    struct Case {
        ConfirmTimestamp choice;
        bool fieldTsp;
        bool pades;
        bool cades;
    };
    // For PAdES, `all` and `none` override the field's own flag, while `choose` and `empty` follow
    // it. CAdES takes no field flag, so only `all` gives it a time stamp.
    const Case cases[] = {
        {ConfirmTimestamp::all, false, true, true},    {ConfirmTimestamp::none, true, false, false},
        {ConfirmTimestamp::choose, true, true, false}, {ConfirmTimestamp::choose, false, false, false},
        {ConfirmTimestamp::empty, true, true, false},  {ConfirmTimestamp::empty, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padesTimestamp(c.choice, c.fieldTsp), c.pades) << toString(c.choice).toStdString();
        EXPECT_EQ(cadesTimestamp(c.choice), c.cades) << toString(c.choice).toStdString();
    }
    // The list comparison fixes the order as well as the content: parallel comes first.
    EXPECT_EQ(confirmCadesTypes(),
              (QList<ConfirmCadesType>{ConfirmCadesType::parallel, ConfirmCadesType::matrioska}));
    EXPECT_EQ(cadesTypeOf(ConfirmCadesType::parallel), CadesTypeList::parallel);
    EXPECT_EQ(cadesTypeOf(ConfirmCadesType::matrioska), CadesTypeList::matrioska);
}
