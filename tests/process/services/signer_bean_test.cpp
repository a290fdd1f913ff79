// The signer bean: field options from the presets (also without any preset), preset lookup, brand
// configuration, and the session's form field and mandatory lists.
#include "model/signer/process/signer_bean.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include "core/settings/global_settings.h"
#include "model/signer/standalone/bind_models.h"
#include "model/signer/standalone/signer.h"
#include "support/fake_clock.h"
#include "support/fake_process_seams.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

std::shared_ptr<SignatureSettings> preset(const char* key, bool tsp, bool ltv, bool scale) {
    auto p = std::make_shared<SignatureSettings>();
    p->key = QString::fromLatin1(key);
    p->tsp = tsp;
    p->ltv = ltv;
    p->preference->setLayout(QStringLiteral("TOP"));
    p->preference->scale = scale;
    return p;
}

class SignerBeanTest : public test::ServicesTest {
protected:
    SignerBean& bean = SignerBean::instance();
};

TEST_F(SignerBeanTest, FieldOptionsFollowTheKindOfField) {
    bean.signatureSettings = {preset("k1", true, true, true), preset("k2", false, true, false)};
    bean.defaultPresetKey = QStringLiteral("k1");
    struct Case {
        SignType type;
        bool tsp, ltv;
        CadesTypeList cades;
    };
    for (const Case& c : {Case{SignType::pades, true, true, CadesTypeList::none},
                          Case{SignType::cades, false, false, CadesTypeList::none},
                          Case{SignType::p7m, false, false, CadesTypeList::matrioska},
                          Case{SignType::cmd, false, false, CadesTypeList::none}}) {
        const FieldProperties p = bean.fieldInstance(c.type);
        EXPECT_EQ(p.key, "k1") << toString(c.type).toStdString();
        EXPECT_EQ(p.tsp, c.tsp);
        EXPECT_EQ(p.ltv, c.ltv);
        EXPECT_EQ(p.cadesType, c.cades);
        EXPECT_TRUE(p.scale);
        // The selected copy's appearance, not the listed preset's.
        EXPECT_EQ(p.preference, bean.signatureSelected.settings->preference);
        EXPECT_NE(p.preference, bean.signatureSettings[0]->preference);
    }
    // A changed preset takes its options whatever the kind, and refers to the listed appearance.
    const FieldProperties changed = bean.fieldChange(QStringLiteral("k2"));
    EXPECT_EQ(changed.key, "k2");
    EXPECT_FALSE(changed.tsp);
    EXPECT_TRUE(changed.ltv);
    EXPECT_EQ(changed.cadesType, CadesTypeList::none);
    EXPECT_EQ(changed.preference, bean.signatureSettings[1]->preference);
}

TEST_F(SignerBeanTest, PresetLookupFallsBackToDefaultThenFirst) {
    bean.signatureSettings = {preset("a", false, false, false), preset("b", false, false, false),
                              preset("c", false, false, false)};
    bean.defaultPresetKey = QStringLiteral("b");
    EXPECT_EQ(bean.getSignatureSettingsByPrefKey(QStringLiteral("c"))->key, "c");
    EXPECT_EQ(bean.getSignatureSettingsByPrefKey(QStringLiteral("zz"))->key, "b");
    bean.defaultPresetKey = QStringLiteral("gone");
    EXPECT_EQ(bean.getSignatureSettingsByPrefKey(QStringLiteral("zz"))->key, "a");
    bean.setRestorePreview();
    EXPECT_EQ(bean.signatureSelected.settings->key, "a");
    EXPECT_NE(bean.signatureSelected.settings, bean.signatureSettings[0]);
}

TEST_F(SignerBeanTest, WithoutPresetsTheDefaultDocumentsFirstPresetServes) {
    test::FakeClock clock;
    clock.install();
    bean.givenName = QStringLiteral("Anna");
    bean.surname = QStringLiteral("Bianchi");
    for (SignType type : {SignType::pades, SignType::cades, SignType::p7m}) {
        const FieldProperties p = bean.fieldInstance(type);
        EXPECT_EQ(p.key, "def-l");
        EXPECT_EQ(p.cadesType, type == SignType::p7m ? CadesTypeList::matrioska : CadesTypeList::none);
        ASSERT_TRUE(p.preference);
        EXPECT_EQ(p.preference->layout, SignatureLayout::LEFT);
        EXPECT_EQ(p.preference->signerName, "Anna Bianchi");
        EXPECT_FALSE(p.preference->completeImage.isEmpty());  // composed once, with the preset
    }
    const FieldProperties changed = bean.fieldChange(QStringLiteral("any"));
    EXPECT_EQ(changed.key, "def-l");
    // The same preset serves again while the names stay; new names give a new one.
    EXPECT_EQ(bean.fieldChange(QString()).preference, changed.preference);
    bean.givenName = QStringLiteral("Carla");
    EXPECT_EQ(bean.fieldChange(QString()).preference->signerName, "Carla Bianchi");
}

// A default-settings asset (here from the override folder) nested deeper than the JSON readers allow is
// broken input for each of its readers: each refuses it by its nesting, and falls back to a blank preset.
TEST_F(SignerBeanTest, DefaultSettingsNestedTooDeepAreRefusedByEveryReader) {
    QTemporaryDir assets;
    ASSERT_TRUE(QDir().mkpath(assets.path() + "/data"));
    const int depth = 200000;
    test::writeFile(assets.path() + "/data/default_settings.json",
                    R"({"signatures":{"pades":{"preferences":)" + QByteArray(depth, '[') +
                        QByteArray(depth, ']') + "}}}");
    qputenv("VELMORA_ASSETS_DIR", assets.path().toUtf8());
    QStringList severe;
    Logger::addRecordListener([&severe](const LogRecord& r) {
        if (r.level == Level::Severe) severe << r.message;
    });
    struct Reader {
        const char* name;
        std::function<void()> read;
    };
    const Reader readers[] = {
        {"default document", [] { GlobalSettings::defaultDocument(); }},
        {"standalone default preset",
         [] { standalone::BindModels::bindDefaultPreset(standalone::Signer::instance()); }},
        {"process default preset", [this] { bean.fieldInstance(SignType::pades); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        severe.clear();
        try {
            reader.read();
        } catch (const std::exception& e) {
            severe << QString::fromUtf8(e.what());
        }
        EXPECT_EQ(severe.filter("nest deeper than 64 levels").size(), 1) << severe.join('\n').toStdString();
    }
    qunsetenv("VELMORA_ASSETS_DIR");
    Logger::resetForTests();
}

TEST_F(SignerBeanTest, BrandLanguageAndMobile) {
    bean.setBrandConf(BrandConf::fromJson({{"lang", "en"}, {"tenantCode", "t1"}}));
    EXPECT_EQ(bean.settings.language, LanguageTypes::english);
    EXPECT_EQ(bean.brandConf.tenantCode, "t1");
    bean.setBrandConf(BrandConf::fromJson({{"lang", "EN"}}));
    EXPECT_EQ(bean.settings.language, LanguageTypes::italiano);

    EXPECT_FALSE(bean.isMobileValid());
    bean.mobile = QString();
    EXPECT_FALSE(bean.isMobileValid());
    bean.mobile = QStringLiteral("+39 333");
    EXPECT_TRUE(bean.isMobileValid());
}

// The typed code belongs to the code request it answers: a field that kept a code across a new code,
// an expiry or a failed send never sends it; typing from an empty field answers the request in force.
TEST_F(SignerBeanTest, ATypedCodeIsSentOnlyWithTheCodeRequestItAnswers) {
    SignerSession& s = bean.session;
    s.setOtpType(QStringLiteral("OTPSMS"), true);
    s.setOtpUuid(QStringLiteral("111111"), QStringLiteral("u1"), QStringLiteral("ABC"));
    for (const char* text : {"1", "11", "111111"}) bean.typeOtp(QString::fromLatin1(text));
    EXPECT_EQ(bean.otpToSend(), "111111");
    EXPECT_TRUE(s.isOtpCodeValid(bean.otpToSend()));

    const std::function<void()> newRequests[] = {
        [&] { s.setOtpUuid(QStringLiteral("222222"), QStringLiteral("u2"), QStringLiteral("DEF")); },
        [&] { s.resetOtpSession(); },
        [&] { s.setOtpUuid(QStringLiteral("333333"), std::nullopt, QStringLiteral("GHI")); },
    };
    for (const auto& newRequest : newRequests) {
        newRequest();
        // The field kept the old code (nobody emptied it) and is edited on: still the old request's.
        EXPECT_EQ(bean.otpToSend(), "");
        bean.typeOtp(bean.submission.otp.left(5));
        bean.typeOtp(bean.submission.otp + QLatin1Char('9'));
        EXPECT_EQ(bean.otpToSend(), "");
        // Emptied and typed again: it answers the request in force.
        bean.typeOtp(QString());
        bean.typeOtp(QStringLiteral("4"));
        bean.typeOtp(QStringLiteral("444444"));
        EXPECT_EQ(bean.otpToSend(), "444444");
    }
}

TEST(SignerSessionForm, DroppedCodesEmptyTheCodeFieldAndANewRunEmptiesTheMandatoryLists) {
    test::FakeClock clock;
    clock.install();
    test::FakeOtpFieldClearer form;
    SignerSession s;
    s.setOtpType(QStringLiteral("OTPSMS"), true);

    form.fields[QStringLiteral("otpField")] = QStringLiteral("123");
    s.setOtpUuid(QStringLiteral("111111"), QStringLiteral("u"), QStringLiteral("XYZ"));
    s.resetOtpSession();
    EXPECT_EQ(form.fields.value(QStringLiteral("otpField")), "");
    EXPECT_EQ(s.otpUuid, "");
    EXPECT_FALSE(s.otpSentAt);

    // A new code starts from an empty field; what is typed for it stays until it expires.
    form.fields[QStringLiteral("otpField")] = QStringLiteral("89");
    s.setOtpUuid(QStringLiteral("222222"), QStringLiteral("u"), QStringLiteral("XYZ"));
    EXPECT_EQ(form.fields.value(QStringLiteral("otpField")), "");
    form.fields[QStringLiteral("otpField")] = QStringLiteral("4567");
    clock.advance(119'000);
    EXPECT_TRUE(s.verifyOtpWaiting());
    EXPECT_EQ(form.fields.value(QStringLiteral("otpField")), "4567");
    clock.advance(1'000);
    EXPECT_FALSE(s.verifyOtpWaiting());  // expired
    EXPECT_EQ(form.fields.value(QStringLiteral("otpField")), "");
    EXPECT_EQ(form.cleared, QStringList({"otpField", "otpField", "otpField", "otpField"}));

    s.mandatoryConfirmed = {nullptr};
    s.mandatoryOpen = {nullptr, nullptr};
    s.callback(QStringLiteral("E1"), QStringLiteral("m"));
    s.setSessionId(QStringLiteral("sid"));
    s.initOpenSession();
    EXPECT_TRUE(s.mandatoryConfirmed.isEmpty());
    EXPECT_TRUE(s.mandatoryOpen.isEmpty());
    EXPECT_TRUE(s.success);
    EXPECT_EQ(s.sessionId, "");
}

}  // namespace
