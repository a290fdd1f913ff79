// The signer session's one-time-code rules and the brand configuration.
#include <gtest/gtest.h>

#include "model/process_case/brand_conf.h"
#include "model/signer/process/signer_session.h"
#include "support/fake_clock.h"

using namespace velmora;
using process::SignerSession;

class SignerSessionTest : public ::testing::Test {
protected:
    void SetUp() override { clock.install(); }
    test::FakeClock clock;
};

TEST_F(SignerSessionTest, SentCodeIsValidFor120SecondsAndComparedExactly) {
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPSMS"), true);
    EXPECT_EQ(s.validOtpSeconds(), 120);
    EXPECT_FALSE(s.isOtpStillValid());  // nothing sent yet
    EXPECT_FALSE(s.isOtpCodeValid(QString()));
    s.setOtpUuid(QStringLiteral("042917"), QStringLiteral("uuid-1"), QStringLiteral("KQZ"));
    EXPECT_EQ(s.otpPrefix, "KQZ - ");
    EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("42917")));
    EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("042917 ")));
    EXPECT_TRUE(s.isOtpCodeValid(QStringLiteral("042917")));
    clock.advance(119'000);
    EXPECT_TRUE(s.isOtpCodeValid(QStringLiteral("042917")));
    clock.advance(1'000);
    EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("042917")));  // expired
}

TEST_F(SignerSessionTest, TooManyWrongCodesDropTheCode) {
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPEMAIL"), false);
    s.setOtpUuid(QStringLiteral("123456"), QStringLiteral("via-email"), QStringLiteral("ABC"));
    for (int i = 0; i < SignerSession::kMaxOtpAttempts; ++i)
        EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("000000")));
    EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("123456")));
    EXPECT_FALSE(s.isOtpStillValid());  // a new code may be sent
    // The dropped code is said to be gone: no letters, no countdown, no call about it, a new code asked for.
    EXPECT_TRUE(s.otpExpired);
    EXPECT_EQ(s.otpGone, SignerSession::OtpGone::dropped);
    EXPECT_EQ(s.otpPrefix, "");
    EXPECT_FALSE(s.otpSentAt);
    EXPECT_FALSE(s.isOtpPending());
    EXPECT_FALSE(s.isCallOffered());
    s.otpSendStarted();
    EXPECT_EQ(s.otpGone, SignerSession::OtpGone::none);
    // A new code starts a new count.
    s.setOtpUuid(QStringLiteral("654321"), QStringLiteral("via-email"), QStringLiteral("ABC"));
    EXPECT_FALSE(s.isOtpCodeValid(QStringLiteral("000000")));
    EXPECT_TRUE(s.isOtpCodeValid(QStringLiteral("654321")));
}

TEST_F(SignerSessionTest, NoUuidClearsCodeAndKeepsTimes) {
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPSMS"), true);
    s.setOtpUuid(QStringLiteral("111111"), QStringLiteral("u"), QStringLiteral("XYZ"));
    const auto sent = s.otpSentAt;
    s.setOtpUuid(QStringLiteral("222222"), std::nullopt, QStringLiteral("XYZ"));
    EXPECT_FALSE(s.hasOtpCode());
    EXPECT_EQ(s.otpUuid, "");
    EXPECT_EQ(s.otpPrefix, "");
    EXPECT_EQ(s.otpSentAt, sent);
}

TEST_F(SignerSessionTest, WaitingOffersAndExpiry) {
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPSMS"), true);
    s.setOtpUuid(QStringLiteral("111111"), QStringLiteral("u"), QStringLiteral("XYZ"));
    clock.advance(40'000);
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_FALSE(s.resendOffered);
    clock.advance(1'000);
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_TRUE(s.resendOffered);
    EXPECT_TRUE(s.callOffered);
    s.setCallTime();
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_FALSE(s.callOffered);
    clock.advance(79'000);
    EXPECT_FALSE(s.verifyOtpWaiting());
    EXPECT_TRUE(s.otpExpired);
    EXPECT_EQ(s.otpGone, SignerSession::OtpGone::expired);
    EXPECT_FALSE(s.hasOtpCode());
    EXPECT_FALSE(s.resendOffered);
    EXPECT_FALSE(s.isCallOffered());
    // A device other than SMS and e-mail never waits.
    SignerSession offline;
    offline.setOtpType(QStringLiteral("GOOGLET"), false);
    EXPECT_TRUE(offline.verifyOtpWaiting());
    EXPECT_TRUE(offline.isOtpStillValid());
    EXPECT_EQ(offline.validOtpSeconds(), 0);
}

// A signature uses the code up: nothing then tells of a pending code (no countdown frozen at its full two
// minutes, no letters, no call), and only a run that failed with fields left to sign asks for a new one.
TEST_F(SignerSessionTest, ACodeUsedUpIsGoneAndANewOneIsAskedForOnlyWhenMoreIsToSign) {
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPSMS"), true);
    s.setOtpUuid(std::nullopt, QStringLiteral("u"), QStringLiteral("XYZ"));
    clock.advance(45'000);
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_TRUE(s.isOtpPending());
    EXPECT_TRUE(s.isCallOffered());
    s.otpUsedUp();
    EXPECT_FALSE(s.isOtpPending());
    EXPECT_FALSE(s.isCallOffered());
    EXPECT_EQ(s.otpPrefix, "");
    EXPECT_FALSE(s.otpExpired);
    EXPECT_EQ(s.otpGone, SignerSession::OtpGone::usedUp);
    // Ticks of a dialog left open change nothing: the code is not pending, so it cannot expire either.
    clock.advance(300'000);
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_FALSE(s.otpExpired);
    s.newOtpNeeded();
    EXPECT_TRUE(s.otpExpired);
    // A code that went by no SMS or e-mail (an authenticator's) is never used up here.
    SignerSession offline;
    offline.setOtpType(QStringLiteral("OATHMOBILE"), false);
    offline.otpUsedUp();
    offline.newOtpNeeded();
    EXPECT_FALSE(offline.otpExpired);
    EXPECT_EQ(offline.otpGone, SignerSession::OtpGone::none);
}

TEST(BrandConf, DefaultsExactSwitchesAndTypeErrors) {
    const auto defaults = process::BrandConf::fromJson(OrderedJson::object());
    EXPECT_TRUE(defaults.visibleHeader());
    EXPECT_TRUE(defaults.visibleFieldsC());
    EXPECT_TRUE(defaults.naturalCoordinates());
    EXPECT_FALSE(defaults.visibleNotes());
    EXPECT_FALSE(defaults.visibleComplete());
    EXPECT_EQ(defaults.tenantCode, "none");
    EXPECT_EQ(defaults.brandCode, "none");
    EXPECT_EQ(defaults.lang, "en");

    const auto conf = process::BrandConf::fromJson(OrderedJson::parse(
        R"({"visibleHeader": "True", "visibleCommand": " true", "visibleNotes": "true", "visibleCompleteTsp": "true",
            "visibleCompleteExt": "false", "redirectUriSuccess": "  https://ok.example  ", "brandCode": "b1",
            "lang": null, "unknown": 5})"));
    EXPECT_FALSE(conf.visibleHeader());
    EXPECT_FALSE(conf.visibleCommand());
    EXPECT_TRUE(conf.visibleNotes());
    EXPECT_FALSE(conf.visibleCompleteTsp());  // needs visibleCompleteExt too
    EXPECT_EQ(conf.redirectUriSuccess(), "https://ok.example");
    EXPECT_EQ(conf.brandCode, "b1");
    EXPECT_EQ(conf.lang, "en");

    EXPECT_THROW(process::BrandConf::fromJson(OrderedJson::parse(R"({"visibleHeader": true})")),
                 JsonTypeError);
    EXPECT_THROW(process::BrandConf::fromJson(OrderedJson::parse(R"({"naturalCoords": 1})")), JsonTypeError);
}
