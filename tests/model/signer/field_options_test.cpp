// The options a new field, or a field whose preset changes, gets from the signer's presets; without any
// preset loaded they come from the brand's default preset and never fail.
#include <gtest/gtest.h>

#include "model/signer/standalone/signer.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

std::shared_ptr<SignatureSettings> preset(const QString& key, bool flags) {
    auto p = std::make_shared<SignatureSettings>();
    p->key = key;
    p->reason = flags;
    p->tsp = flags;
    p->ltv = flags;
    p->preference->setLayout(QStringLiteral("TOP"));
    p->preference->scale = flags;
    p->preference->reasonText = QStringLiteral("Reason of ") + key;
    return p;
}

class FieldOptionsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        signer().givenName = QStringLiteral("Anna");
        signer().surname = QStringLiteral("Bianchi");
    }
    static Signer& signer() { return Signer::instance(); }
    test::FakeClock clock;
};

struct Expected {
    MySignType kind;
    CadesTypeList cadesType;
    bool flags;  // reason, tsp and ltv
};

}  // namespace

TEST_F(FieldOptionsTest, NewFieldTakesTheChosenPresetPerKind) {
    signer().signatureSettings = {preset("a", false), preset("b", true)};
    signer().setLastPrefKey("a");
    signer().selectedPrefKey = "b";
    // The working preset is blank: the chosen preset "b" is taken into it first.
    const Expected cases[] = {{MySignType::pades, CadesTypeList::none, true},
                              {MySignType::cades, CadesTypeList::none, false},
                              {MySignType::p7m, CadesTypeList::matrioska, false},
                              {MySignType::xades, CadesTypeList::none, false}};
    for (const Expected& c : cases) {
        const FieldSettings field = signer().fieldInstance(c.kind);
        SCOPED_TRACE(toString(c.kind).toStdString());
        EXPECT_EQ(field.key, "b");
        EXPECT_EQ(field.cadesType, c.cadesType);
        EXPECT_EQ(field.reason, c.flags);
        EXPECT_EQ(field.tsp, c.flags);
        EXPECT_EQ(field.ltv, c.flags);
        EXPECT_TRUE(field.scale);
        EXPECT_EQ(field.reasonText, "Reason of b");
        // The appearance is the working preset's own object: later edits reach the field.
        EXPECT_EQ(field.preference, signer().selected.workingCopy->preference);
    }
    signer().selected.workingCopy->preference->reasonText = QStringLiteral("edited");
    EXPECT_EQ(signer().fieldInstance(MySignType::pades).preference->reasonText, "edited");
}

TEST_F(FieldOptionsTest, PresetChangeTakesThatPresetsFlagsForEveryKind) {
    signer().signatureSettings = {preset("a", false), preset("b", true)};
    signer().setLastPrefKey("a");
    signer().selectedPrefKey = "a";
    const FieldSettings field = signer().fieldChange(QStringLiteral("b"));
    EXPECT_EQ(field.key, "b");
    EXPECT_EQ(field.cadesType, CadesTypeList::none);
    EXPECT_TRUE(field.reason && field.tsp && field.ltv && field.scale);
    EXPECT_EQ(field.preference, signer().signatureSettings[1]->preference);
    EXPECT_EQ(signer().lastPrefKey(), "b");
    // The working preset is a fresh copy of the chosen preset.
    EXPECT_EQ(signer().selected.workingCopy->key, "a");

    // An unknown key falls back to the last used preset, which the key then replaces.
    EXPECT_EQ(signer().fieldChange(QStringLiteral("zz")).key, "b");
    EXPECT_EQ(signer().lastPrefKey(), "zz");
}

TEST_F(FieldOptionsTest, WithoutPresetsTheBrandDefaultPresetServes) {
    ASSERT_TRUE(signer().isSignatureSettingsEmpty());
    const Expected cases[] = {{MySignType::pades, CadesTypeList::none, false},
                              {MySignType::p7m, CadesTypeList::matrioska, false}};
    std::shared_ptr<SignaturePreference> first;
    for (const Expected& c : cases) {
        const FieldSettings field = signer().fieldInstance(c.kind);
        EXPECT_EQ(field.key, "def-l");
        EXPECT_EQ(field.cadesType, c.cadesType);
        EXPECT_FALSE(field.reason || field.tsp || field.ltv);
        EXPECT_EQ(field.reasonText, "Firma elettronica qualificata");
        ASSERT_TRUE(field.preference);
        EXPECT_EQ(field.preference->layout, SignatureLayout::LEFT);
        EXPECT_EQ(field.preference->name, "Anna");
        // Made once: every field shares the one fallback appearance.
        if (first) {
            EXPECT_EQ(field.preference, first);
        }
        first = field.preference;
    }
    // Nothing was chosen for the preset editor.
    EXPECT_FALSE(signer().selected.isEditable());

    const FieldSettings changed = signer().fieldChange(QStringLiteral("any"));
    EXPECT_EQ(changed.key, "def-l");
    EXPECT_EQ(changed.preference, first);
    EXPECT_EQ(signer().lastPrefKey(), "any");

    // A new login binds the fallback again with the new signer's names.
    signer().reset();
    signer().givenName = QStringLiteral("Mario");
    EXPECT_EQ(signer().fieldInstance(MySignType::pades).preference->name, "Mario");
}
