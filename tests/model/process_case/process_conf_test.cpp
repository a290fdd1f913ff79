// The case configuration: role flags, editable fields, provider resolution, zoom steps and the field
// drive's direction.
#include <gtest/gtest.h>

#include "model/signer/process/signer_bean.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using process::BrandConf;
using process::ProcessConf;

namespace {

// Checks the case configuration by calling its setters and comparing the public fields they leave
// behind. Nearly every table reuses one ProcessConf for its rows, so a row also starts from what
// the previous one left; provider resolution builds a new one per row. That test also reads shared
// state, the signatureProviders list of the SignerBean singleton, and therefore resets the
// services before and after itself. The zoom and drive tests depend on call order: steps count
// from the current index, and a direction needs a target set by setFieldDrive first.
TEST(ProcessConf, RoleSettersSetTheirFlagsOnly) {
    const BrandConf brand = BrandConf::fromJson({{"visibleNotes", "true"}, {"visibleAttributes", "true"}});
    struct Flags {
        // This order is also the order of the values in the braces below, in the lambda and in
        // each expected result; moving a flag means moving it in all of them.
        bool fieldDrive, viewer, signingPage, notes, message, attributes, editableFields, fieldsPalette,
            canAddFields;
        bool operator==(const Flags&) const = default;
    };
    const auto flags = [](const ProcessConf& c) {
        return Flags{c.fieldDrive, c.viewer,         c.signingPage,   c.notes,       c.message,
                     c.attributes, c.editableFields, c.fieldsPalette, c.canAddFields};
    };
    // Flags that a role should switch off start switched on, so a setter that forgets one is
    // caught. The signer and the viewer both lose fieldDrive and message, and the viewer loses
    // editableFields too.
    const auto start = [] {
        ProcessConf c;
        c.fieldDrive = true;
        c.editableFields = true;
        c.message = true;
        return c;
    };
    ProcessConf signer = start();
    signer.setAsSigner(brand);
    EXPECT_TRUE(flags(signer) == (Flags{false, false, true, true, false, true, true, true, true}));
    ProcessConf viewer = start();
    viewer.setAsViewer(brand);
    EXPECT_TRUE(flags(viewer) == (Flags{false, true, true, true, false, true, false, true, false}));
    ProcessConf designer = start();
    designer.setAsDesigner();
    // The designer keeps message and editableFields from the start values and ends with everything
    // else off. No brand is passed, so notes and attributes stay off here.
    EXPECT_TRUE(flags(designer) == (Flags{false, false, false, false, true, false, true, false, false}));

    ProcessConf c;
    // The text is matched without regard to case or outer spaces. UPDATE follows two rows that
    // left the flag true, so it shows that other text clears the flag instead of leaving it alone.
    for (const auto& [text, editable] : std::vector<std::pair<QString, bool>>{
             {" add ", true}, {"All", true}, {"UPDATE", false}, {"REMOVE", false}, {"", false}}) {
        c.setEditableFields(text);
        EXPECT_EQ(c.editableFields, editable) << qPrintable(text);
    }
    c.authenticationRules.view = QStringLiteral("OTPSMS");
    c.authenticationRules.essign = QStringLiteral("otpsms");
    c.authenticationRules.eassign = QStringLiteral("OATH");
    EXPECT_EQ(c.authRulesView(), "OTPSMS");
    // The rule must match exactly: lower-case "otpsms" gives an empty result, and so does OATH. It
    // does not fall back to the default, which for a new configuration is OTPEMAIL.
    EXPECT_EQ(c.authRulesEssign(), "");
    EXPECT_EQ(c.authRulesEassign(), "");
    EXPECT_EQ(ProcessConf().authRulesEssign(), "OTPEMAIL");
}

// The suite's name is the class under test, so the test resets the services by the free call.
TEST(ProcessConf, ProviderFromRecipientSettingsOrBrand) {
    test::resetServices();
    // A reference to the singleton's own list, so the assignment below is what
    // setSignatureProvider searches.
    auto& providers = process::SignerBean::instance().signatureProviders;
    providers = {SignatureProvider{QStringLiteral("QES"), QStringLiteral("qes-key")},
                 SignatureProvider{QStringLiteral("Eas"), QStringLiteral("eas-key")}};
    struct Case {
        const char* code;
        const char* key;
        const char* providerKey;
        ProviderType type;
        const char* providerCode;
    };
    const std::vector<Case> cases = {
        {"es", "", "brand-key", ProviderType::es, "ES"},      // no settings provider of code ES
        {"eas", " ", "eas-key", ProviderType::eas, "EAS"},    // found in the settings, any case
        {"qes", " own ", " own ", ProviderType::qes, "QES"},  // the recipient's key, untrimmed
        {"osqes", "", "brand-key", ProviderType::osqes, "OSQES"},
        {"fes", "", "brand-key", ProviderType::none, ""},  // unknown code: no type
    };
    for (const Case& c : cases) {
        ProcessConf conf;
        // The key is chosen in three steps: the recipient's own key if it is not blank, then the
        // settings provider with the same code, then the brand key. For "eas" the blank " " is
        // passed over and the entry "Eas" supplies eas-key; for "qes" the recipient's " own " wins
        // although the settings hold qes-key.
        conf.setSignatureProvider(c.code, c.key, QStringLiteral("brand-key"));
        EXPECT_EQ(conf.signerProvider.key, c.providerKey) << c.code;
        EXPECT_EQ(conf.signerProvider.type, c.type) << c.code;
        EXPECT_EQ(conf.signerProvider.code, c.providerCode) << c.code;
    }
    // Keeps the two providers from reaching later tests in the same process. The checks above are
    // EXPECT, which carry on after a failure; an ASSERT would return early and skip this reset.
    test::resetServices();
}

TEST(ProcessConf, ZoomStepsAndSnapping) {
    ProcessConf c;
    EXPECT_DOUBLE_EQ(c.zoom(), 1.0);
    EXPECT_TRUE(c.setZoom(false));
    EXPECT_FALSE(c.setZoom(false));  // index 1 (0.7) is the lowest step
    EXPECT_DOUBLE_EQ(c.zoom(), 0.7);
    // Eight steps lead from index 1 to index 9, the highest, which is why the next call returns
    // false and the zoom stays at 3.0.
    for (int i = 1; i < 9; ++i) EXPECT_TRUE(c.setZoom(true));
    EXPECT_FALSE(c.setZoom(true));
    EXPECT_DOUBLE_EQ(c.zoom(), 3.0);

    // Values outside the range are clamped: 0.1 gives index 0 and 5.0 gives index 9. Index 0 can
    // be reached this way although stepping down stops at 1.
    for (const auto& [viewerZoom, index] : std::vector<std::pair<double, int>>{{0.1, 0},
                                                                               {0.5, 0},
                                                                               {0.6, 1},
                                                                               {1.0, 2},
                                                                               {1.2, 3},
                                                                               {2.6, 8},
                                                                               {2.7, 8},
                                                                               {2.8, 8},
                                                                               {2.9, 9},
                                                                               {3.0, 9},
                                                                               {5.0, 9}}) {
        // No row expects 4, so a call that left the index untouched would fail.
        c.zoomIndex = 4;
        c.realZoom(viewerZoom);
        EXPECT_EQ(c.zoomIndex, index) << viewerZoom;
    }
}

TEST(ProcessConf, DriveDirection) {
    ProcessConf c;
    // Cleared first, so that the NEXT below must come from the call and not from an initial value.
    c.driveDirection = QString();
    c.analyzeVisibleRect(QRectF(0, 1000, 600, 800));
    EXPECT_EQ(c.driveDirection, "NEXT");  // no target yet

    // Visible rectangle from y 1000 to 1800.
    for (const auto& [y, direction] : std::vector<std::pair<double, QString>>{
             {900, "PREVIOUS"}, {949, "PREVIOUS"}, {950, "NEXT"}, {951, ""}, {1849, ""}, {1850, "NEXT"}}) {
        c.setFieldDrive(2, 3, 10, y);
        // A margin of 50 applies around the rectangle: 949 lies above it and gives PREVIOUS, 951
        // and 1849 count as visible and give an empty direction, and 1850 gives NEXT.
        c.analyzeVisibleRect(QRectF(0, 1000, 600, 800));
        EXPECT_EQ(c.driveDirection, direction) << y;
    }
    // From the document and page on screen; the target is on document 2, page 3.
    for (const auto& [doc, page, direction] : std::vector<std::tuple<int, int, QString>>{
             {2, 3, ""}, {2, 4, "PREVIOUS"}, {3, 1, "PREVIOUS"}, {2, 2, "NEXT"}, {1, 9, "NEXT"}}) {
        // The document is compared before the page: document 3, page 1 is past the target although
        // its page number is lower, and document 1, page 9 is still before it.
        c.analyzeVisibleRect(QRectF(), doc, page);
        EXPECT_EQ(c.driveDirection, direction) << doc << " " << page;
    }
}

}  // namespace
