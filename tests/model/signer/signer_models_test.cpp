// The signer models both interfaces keep: settings setters, the standalone session's one-time-code
// window, and the process language choice.
#include <gtest/gtest.h>

#include "core/logging/logger.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"

using namespace velmora;

namespace {

using SignerModels = test::ServicesTest;

TEST_F(SignerModels, StandaloneSettingsSetters) {
    auto& s = standalone::SignerSettings::instance();
    struct LevelCase {
        QString choice, kept;
        Level root;
    };
    for (const auto& c : std::vector<LevelCase>{{"debug", "debug", Level::Finest},
                                                {"error", "error", Level::Severe},
                                                {"info", "info", Level::Fine},
                                                {"DEBUG", "info", Level::Fine},
                                                {"", "info", Level::Fine}}) {
        s.setLogLevel(c.choice);
        EXPECT_EQ(s.logLevel, c.kept);
        EXPECT_EQ(Logger::rootLevel(), c.root);
    }
    s.setLanguage("it");
    EXPECT_EQ(s.selectedLanguage, LanguageTypes::italiano);
    s.setLanguage("IT");
    EXPECT_EQ(s.selectedLanguage, LanguageTypes::english);
    s.setTspPades("enable");
    s.setTspCades("Enable");
    EXPECT_TRUE(s.tspPades);
    EXPECT_FALSE(s.tspCades);
}

TEST_F(SignerModels, StandaloneSessionCodeIsValidForTenMinutes) {
    test::FakeClock clock;
    clock.install();
    standalone::SignerSession session;
    EXPECT_FALSE(session.isSmsStillValid());
    session.setSmsUuid(QString("u-1"), "ABC");
    EXPECT_TRUE(session.isSmsStillValid());
    EXPECT_EQ(session.trace(), "UUID:u-1|PREF:ABC|LAST:true");
    clock.advance((9 * 60 + 59) * 1000);
    EXPECT_EQ(session.lastSmsMinutes(), 9);
    EXPECT_TRUE(session.isSmsStillValid());
    clock.advance(1000);
    EXPECT_FALSE(session.isSmsStillValid());

    session.setSmsUuid(QString("u-2"), "DEF");
    session.setSessionId(QString("s-1"));
    EXPECT_EQ(session.sessionId, "s-1");
    EXPECT_FALSE(session.isSmsStillValid());  // the next confirmation asks for a new code
    session.setSmsUuid(std::nullopt, "X");
    EXPECT_EQ(session.uuid, "");
    EXPECT_EQ(session.prefix, "");

    session.callback(QString("019"));
    EXPECT_FALSE(session.success);
    session.init();
    EXPECT_TRUE(session.success);
    EXPECT_EQ(session.code, "");
    EXPECT_EQ(session.sessionId, "");
}

TEST_F(SignerModels, ProcessLanguageIsEnglishOnlyForExactlyEn) {
    process::SignerSettings settings;
    for (const auto& [code, language] : std::vector<std::pair<std::optional<QString>, LanguageTypes>>{
             {QString("en"), LanguageTypes::english},
             {QString("EN"), LanguageTypes::italiano},
             {QString("it"), LanguageTypes::italiano},
             {std::nullopt, LanguageTypes::italiano}}) {
        settings.setLanguage(code);
        EXPECT_EQ(settings.language, language);
    }
}

// What the completion asks the signer to type, and that a run never goes with less: a whole code of the
// device's kind when a code is asked (a qualified signature always, the electronic family by its rule), the
// password when a qualified signature has no signature token. A code typed for an earlier code request does
// not count.
TEST_F(SignerModels, ProcessCompletionAsksForAWholeCodeAndThePasswordItNeeds) {
    struct Case {
        ProviderType provider;
        QString essign;
        QString device;
        QString code;
        QString password;
        bool asksCode;
        bool asksPassword;
        bool ready;
    };
    const Case cases[] = {
        {ProviderType::qes, "OTPSMS", "OTPSMS", "123456", "secret", true, true, true},
        {ProviderType::qes, "OTPSMS", "OTPSMS", "", "secret", true, true, false},
        {ProviderType::qes, "OTPSMS", "OTPSMS", "12345", "secret", true, true, false},
        {ProviderType::qes, "OTPSMS", "OTPSMS", "123456", "", true, true, false},
        {ProviderType::qes, "", "AUTOTEMP", "tmp-1", "secret", true, true, true},
        {ProviderType::qes, "", "EXTERNALONESPAN", "12345678", "secret", true, true, true},
        {ProviderType::es, "OTPSMS", "OTPSMS", "654321", "", true, false, true},
        {ProviderType::es, "OTPEMAIL", "OTPEMAIL", "", "", true, false, false},
        {ProviderType::eas, "OTPSMS", "OTPSMS", "", "", true, false, false},
        {ProviderType::es, "", "", "", "", false, false, true},
        {ProviderType::none, "OTPSMS", "", "", "", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString() + " " + c.code.toStdString());
        process::SignerBean::resetForTests();
        process::SignerBean& signer = process::SignerBean::instance();
        signer.processConf.signerProvider.type = c.provider;
        signer.processConf.authenticationRules.essign = c.essign;
        signer.token.device = c.device;
        signer.typeOtp(c.code);
        signer.submission.password = c.password;
        EXPECT_EQ(signer.completionAsksCode(), c.asksCode);
        EXPECT_EQ(signer.completionAsksPassword(), c.asksPassword);
        EXPECT_EQ(signer.completionCredentialsReady(), c.ready);
    }
    // A code typed before a new code request (a new code sent) is not sent with it.
    process::SignerBean& signer = process::SignerBean::instance();
    signer.processConf.signerProvider.type = ProviderType::es;
    signer.processConf.authenticationRules.essign = QStringLiteral("OTPSMS");
    signer.token.device = QStringLiteral("OTPSMS");
    signer.typeOtp(QStringLiteral("123456"));
    EXPECT_TRUE(signer.completionCredentialsReady());
    signer.session.resetOtpSession();
    EXPECT_FALSE(signer.completionCredentialsReady());
}

}  // namespace
