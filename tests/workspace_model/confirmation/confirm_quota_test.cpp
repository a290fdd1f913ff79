// The signing confirmation panel's arithmetic: first time-stamp choices, quota checks over unlimited,
// exhausted, expired and counted quotas, card heights, the code field per device and the call-me timers.
#include "workspace_model/confirmation/confirm_quota.h"

#include <gtest/gtest.h>

#include "model/signing_service/standalone/signer_token.h"
#include "support/fake_clock.h"

using namespace velmora::standalone;
namespace cq = velmora::standalone::confirm_quota;
using CT = ConfirmTimestamp;

namespace {

// signMax/signNumber/signNotAfter, tsaMax/tsaNumber/tsaNotAfter, timestamp permission.
SignerPerm perm(const char* signMax, const char* signNumber, const char* tsaMax, const char* tsaNumber,
                const char* signNotAfter = "", const char* tsaNotAfter = "", const char* timestamp = "") {
    // The dates follow both counter pairs, so cases without dates or a permission can leave them
    // out. All parameters are strings, so two swapped arguments still compile.
    SignerPerm p;
    p.signMax = signMax;
    p.signNumber = signNumber;
    p.tsaMax = tsaMax;
    p.tsaNumber = tsaNumber;
    p.signNotAfter = signNotAfter;
    p.tsaNotAfter = tsaNotAfter;
    p.timestamp = timestamp;
    return p;
}

}  // namespace

// Each row feeds the first choices into the quota check, so its last three values depend on the
// choices as well as on the counts. A row such as 10 allowed and 7 used leaves 3 signatures, which
// just covers 2 PAdES and 1 CAdES.
TEST(ConfirmQuota, InitialChoicesAndQuotaChecksOverEveryKindOfQuota) {
    // Installed before any check runs, so the day is fixed: the signature date 2026-03-04 in the
    // table is then exactly one day past.
    velmora::test::FakeClock clock;  // 2026-03-05
    clock.install();
    struct Case {
        const char* name;
        SignerPerm perm;
        // In order: PAdES fields, CAdES fields, PAdES fields with their time stamp on, CAdES
        // fields with theirs on.
        SigningCounts counts;
        // Expected per kind: "all" when every field has its time stamp on, "none" when no field
        // has, "choose" when some have. Expired or disabled time stamps give "none" whatever the
        // switches say.
        CT pades, cades;  // first choices
        // False whenever one of the two checks fails, and also when time stamps are expired or
        // disabled, although both checks pass there because nothing is needed.
        bool initCadesType;
        qint64 needed;  // time stamps the first choices need
        bool tspOk, signOk;
    };
    const Case cases[] = {
        {"unlimited, 50 fields, all with time stamps",
         perm("-1", "7", "-1", "3"),
         {30, 20, 30, 20},
         CT::all,
         CT::all,
         true,
         50,
         true,
         true},
        {"unlimited, no switch on",
         perm("-1", "0", "-1", "0"),
         {2, 1, 0, 0},
         CT::none,
         CT::none,
         true,
         0,
         true,
         true},
        {"some switches on: choose",
         perm("-1", "0", "-1", "0"),
         {3, 3, 1, 2},
         CT::choose,
         CT::choose,
         true,
         3,
         true,
         true},
        {"counted: 2 signatures left for 3 fields",
         perm("10", "8", "-1", "0"),
         {3, 0, 0, 0},
         CT::none,
         CT::none,
         false,
         0,
         true,
         false},
        {"counted: exactly enough",
         perm("10", "7", "5", "3"),
         {2, 1, 2, 0},
         CT::all,
         CT::none,
         true,
         2,
         true,
         true},
        {"one time stamp left, two PAdES with theirs on",
         perm("-1", "0", "10", "9"),
         {2, 0, 2, 0},
         CT::all,
         CT::none,
         false,
         2,
         false,
         true},
        {"signatures exhausted by count",
         perm("5", "5", "-1", "0"),
         {1, 0, 0, 0},
         CT::none,
         CT::none,
         false,
         0,
         true,
         false},
        {"signatures expired",
         perm("50", "1", "-1", "0", "2026-03-04"),
         {1, 0, 0, 0},
         CT::none,
         CT::none,
         false,
         0,
         true,
         false},
        {"time stamps expired: none chosen, nothing needed",
         perm("-1", "0", "50", "1", "", "2026-01-01"),
         {1, 1, 1, 1},
         CT::none,
         CT::none,
         false,
         0,
         true,
         true},
        {"time stamps disabled",
         perm("-1", "0", "-1", "0", "", "", "disabled"),
         {1, 1, 1, 1},
         CT::none,
         CT::none,
         false,
         0,
         true,
         true},
        {"only CAdES, no time stamp",
         perm("-1", "0", "-1", "0"),
         {0, 2, 0, 0},
         CT::none,
         CT::none,
         true,
         0,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before either call, since both receive the same permission and its two dates are
        // compared at the end.
        const SignerPerm before = c.perm;
        const cq::InitialChoices choices = cq::initialChoices(c.counts, c.perm);
        EXPECT_EQ(choices.pades, c.pades);
        EXPECT_EQ(choices.cades, c.cades);
        EXPECT_EQ(choices.initCadesType, c.initCadesType);
        const cq::QuotaCheck check = cq::checkQuotas(c.counts, choices.pades, choices.cades, c.perm);
        EXPECT_EQ(check.timestampsNeeded(), c.needed);
        EXPECT_EQ(check.tspOk, c.tspOk);
        EXPECT_EQ(check.signOk, c.signOk);
        // The checks work on copies: the signer's own permission keeps its dates.
        EXPECT_EQ(c.perm.signNotAfter, before.signNotAfter);
        EXPECT_EQ(c.perm.tsaNotAfter, before.tsaNotAfter);
    }
}

TEST(ConfirmQuota, ChangingTheChoiceChangesWhatTheTimeStampQuotaMustCover) {
    const SignerPerm p = perm("-1", "0", "10", "9");  // one time stamp left
    // Two PAdES fields with one time stamp on, and one CAdES field with its own on. The uneven
    // PAdES pair is what tells "all" (2 needed) from "choose" (1 needed).
    const SigningCounts counts{2, 1, 1, 1};
    struct Case {
        CT pades, cades;
        qint64 needed;
        bool tspOk;
        cq::TimestampIcon icon;
    };
    // "all" counts the fields of a kind, "choose" and "empty" count the switches on, "none" counts
    // nothing. So empty with empty needs 1 + 1 = 2, one more than is left.
    const Case cases[] = {
        {CT::all, CT::none, 2, false, cq::TimestampIcon::shortOf},
        {CT::choose, CT::none, 1, true, cq::TimestampIcon::available},
        {CT::empty, CT::empty, 2, false, cq::TimestampIcon::shortOf},
        {CT::none, CT::all, 1, true, cq::TimestampIcon::available},
        {CT::none, CT::none, 0, true, cq::TimestampIcon::available},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.pades).toStdString() + " " + toString(c.cades).toStdString());
        const cq::QuotaCheck check = cq::checkQuotas(counts, c.pades, c.cades, p);
        EXPECT_EQ(check.timestampsNeeded(), c.needed);
        EXPECT_EQ(check.tspOk, c.tspOk);
        EXPECT_EQ(cq::timestampIcon(check), c.icon);
    }
    // Used-up time stamps refuse a run that needs one and read "exhausted" whatever the choice.
    const cq::QuotaCheck used = cq::checkQuotas(counts, CT::all, CT::none, perm("-1", "0", "10", "10"));
    EXPECT_FALSE(used.tspOk);
    EXPECT_EQ(cq::timestampIcon(used), cq::TimestampIcon::exhausted);
    // A run that needs no time stamp passes even with 10 of 10 used.
    EXPECT_TRUE(cq::checkQuotas(counts, CT::none, CT::none, perm("-1", "0", "10", "10")).tspOk);
}

TEST(ConfirmQuota, CardHeightAndCodeFieldPerDevice) {
    // With the first argument true, having both kinds of field adds 70 to the 300 of a single
    // kind; with it false, the same mixed counts give 40 less.
    EXPECT_EQ(cq::cardHeight(true, {2, 1, 0, 0}), 370);
    EXPECT_EQ(cq::cardHeight(true, {0, 1, 0, 0}), 300);
    EXPECT_EQ(cq::cardHeight(true, {3, 0, 0, 0}), 300);
    EXPECT_EQ(cq::cardHeight(false, {2, 1, 0, 0}), 330);

    struct Case {
        const char* device;
        int maxLength;
        bool digitsOnly;
        bool hidden;
    };
    // Length, digits only and hidden vary separately: AUTO shares six digits with OTPSMS but is
    // hidden, while EXTERNALONESPAN is longer and visible.
    const Case cases[] = {
        {"AUTOTEMP", 20, false, true}, {"EXTERNALONESPAN", 10, true, false}, {"AUTO", 6, true, true},
        {"OTPSMS", 6, true, false},    {"GOOGLET", 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        SignerToken token;
        token.device = c.device;
        EXPECT_EQ(cq::codeMaxLength(token), c.maxLength);
        EXPECT_EQ(cq::codeDigitsOnly(token), c.digitsOnly);
        EXPECT_EQ(cq::codeHidden(token), c.hidden);
    }
}

TEST(CallMeOffer, OfferedThirtySecondsAfterTheSmsIsAMinuteOldWithdrawnTenMinutesLaterAndNeverPilesUpTimers) {
    velmora::test::FakeClock clock;
    clock.install();
    int minutes = 0;  // SMS sent 20 s ago
    qint64 elapsedMs = 20'000;
    int changes = 0;
    // The callback needs the offer it is passed to, so it goes through this pointer. It is null
    // until set below, and the callback must not run before then.
    CallMeOffer* self = nullptr;
    CallMeOffer offer([&] {
        ++changes;
        // Calls back into the offer from its own notification, as a panel rebuilding itself would,
        // so onBuild must bear being re-entered.
        self->onBuild(minutes);
    });
    self = &offer;
    auto advance = [&](qint64 ms) {
        // The clock moves before the minutes are recomputed, so a timer firing within a step sees
        // the age from the step before. The 30 s timers fire at about 50 s and 80 s of age, well
        // away from the minute's edge.
        for (qint64 done = 0; done < ms; done += 200) {
            clock.advance(200);
            elapsedMs += 200;
            minutes = static_cast<int>(elapsedMs / 60'000);
            // A run rebuilds the panel at every progress state, every 200 ms.
            offer.onBuild(minutes);
            ASSERT_LE(offer.pendingTimers(), 2);
            // Counted on the clock as well, so a timer the offer no longer tracks would still show
            // up.
            ASSERT_LE(clock.activeTimers(), 2);
        }
    };
    offer.onBuild(minutes);
    EXPECT_FALSE(offer.shown());
    EXPECT_EQ(offer.pendingTimers(), 1);
    // 30 s later the SMS is 50 s old: the rebuild withdraws the offer again.
    advance(30'000);
    EXPECT_FALSE(offer.shown());
    // The next 30 s timer finds it a minute old.
    advance(30'000);
    EXPECT_TRUE(offer.shown());
    // Ten seconds short of the ten minutes since the offer appeared; the next advance completes
    // them.
    advance(590'000);
    EXPECT_TRUE(offer.shown());
    advance(10'000);
    EXPECT_FALSE(offer.shown());
    // Half an hour of rebuilds: at most one timer of each kind is ever pending.
    advance(30 * 60'000 - 660'000);
    EXPECT_LE(offer.pendingTimers(), 2);
    // Keeps the timer bound from holding merely because the offer never changed.
    EXPECT_GT(changes, 2);
}
