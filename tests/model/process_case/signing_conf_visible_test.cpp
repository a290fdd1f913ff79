// The signing page's layout model: which layers show before and after the case and page are loaded, the
// sizes with each layer hidden or shown, the completion dialog by provider, and the left palette's
// collapsed state from the brand.
#include "model/process_case/signing_conf_visible.h"

#include <gtest/gtest.h>

#include "core/app/app_engine.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "support/service_reset.h"

namespace velmora::process {
namespace {

// Checks the arithmetic of the signing page layout, held in the SigningConfVisible singleton.
// Tests set its inputs in other singletons (load state, brand, case configuration and launch
// parameters), call init with the window size and then read the computed fields. Inputs must
// therefore be in place before init, and a changed input calls for another init. The completion
// dialog gets its sizes from initComplete but its visibility from init, while brand and drive
// direction reach the model through their own setters.
class SigningConfVisibleTest : public test::ServicesTest {
protected:
    // AppEngine outlives a single test, so plain parameters are put in place each time; a leftover
    // Wextor environment would make the header 60 high instead of 30.
    void SetUp() override {
        ServicesTest::SetUp();
        EngagedParameters parameters;
        AppEngine::instance().setEngagedParameters(parameters);
    }

    // Both states are needed: with the case loaded but not the page, the command bar and side
    // panels stay hidden.
    static void loaded() {
        GlobalSigningState::instance().processStatus = ProcessStateType::initialized;
        GlobalSigningState::instance().pageStatus = PageStateType::initialized;
    }

    // Bound while the fixture is constructed, before SetUp runs, so the model must remain the same
    // object through the setup.
    SigningConfVisible& model = SigningConfVisible::instance();
};

TEST_F(SigningConfVisibleTest, BeforeTheCaseIsLoadedOnlyTheBodyShows) {
    // The height is the first argument: with no other layer shown, the body takes all 800.
    model.init(800, 1200);
    EXPECT_TRUE(model.processPending);
    EXPECT_FALSE(model.headerVisible || model.commandVisible || model.leftVisible || model.rightVisible ||
                 model.footerVisible);
    EXPECT_EQ(model.bodyTop, 0);
    EXPECT_EQ(model.bodyHeight, 800);
    EXPECT_EQ(model.leftWidth, 0);
    EXPECT_EQ(model.rightWidth, 0);

    // The case loaded, the page not yet: header and footer only, the page without side insets.
    GlobalSigningState::instance().processStatus = ProcessStateType::initialized;
    model.init(800, 1200);
    EXPECT_TRUE(model.headerVisible && model.footerVisible);
    EXPECT_FALSE(model.commandVisible || model.leftVisible || model.rightVisible);
    // Only the header's 30 lies above the body, as the command bar is still hidden. With the
    // footer's 30 also taken off, 740 remain.
    EXPECT_EQ(model.bodyTop, 30);
    EXPECT_EQ(model.bodyHeight, 800 - 30 - 30);
    EXPECT_EQ(model.pageLeft, 0);
    EXPECT_EQ(model.pageRight, 0);
}

TEST_F(SigningConfVisibleTest, SizesFollowTheLayersShown) {
    loaded();
    struct Case {
        const char* name;
        OrderedJson brand;
        bool editableFields;
        bool collapsed;
        bool wextor;
        double headerHeight, commandTop, bodyTop, bodyHeight, leftWidth, rightWidth, bodyLeft, bodyRight;
    };
    // Body height is 800 less the layers shown: header 30 (60 for Wextor), command bar 40 and
    // footer 30. That gives 800 - 30 - 40 - 30 = 700, or 670 with the Wextor header. The left
    // panel is 220 wide only when it is expanded and fields are editable, otherwise 60; hidden
    // panels take no width.
    const Case cases[] = {
        {"all shown, palette collapsed", {}, true, true, false, 30, 30, 70, 700, 60, 60, 60, 60},
        {"palette expanded", {}, true, false, false, 30, 30, 70, 700, 220, 60, 220, 60},
        {"expanded but no editable fields", {}, false, false, false, 30, 30, 70, 700, 60, 60, 60, 60},
        {"header of the Wextor environment", {}, true, true, true, 60, 60, 100, 670, 60, 60, 60, 60},
        {"no header", {{"visibleHeader", "false"}}, true, true, false, 0, 0, 40, 730, 60, 60, 60, 60},
        {"no command bar", {{"visibleCommand", "false"}}, true, true, false, 30, 30, 30, 740, 60, 60, 60, 60},
        {"no footer", {{"visibleBottom", "false"}}, true, true, false, 30, 30, 70, 730, 60, 60, 60, 60},
        {"no side panels",
         {{"visibleLeft", "false"}, {"visibleRight", "false"}},
         true,
         true,
         false,
         30,
         30,
         70,
         700,
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignerBean& bean = SignerBean::instance();
        // An empty brace in the table makes a null JSON value, which is turned into an empty
        // object so that the brand keeps its defaults. The field is assigned directly because
        // setBrandConf would also set leftCollapsed.
        bean.brandConf = BrandConf::fromJson(c.brand.is_null() ? OrderedJson::object() : c.brand);
        bean.processConf.editableFields = c.editableFields;
        model.leftCollapsed = c.collapsed;
        EngagedParameters parameters;
        if (c.wextor) parameters.setEnvWextor();
        // Must come before init, which takes the header height from the environment.
        AppEngine::instance().setEngagedParameters(parameters);
        model.init(800, 1200);
        EXPECT_EQ(model.headerHeight, c.headerHeight);
        EXPECT_EQ(model.commandTop, c.commandTop);
        EXPECT_EQ(model.bodyTop, c.bodyTop);
        EXPECT_EQ(model.bodyHeight, c.bodyHeight);
        EXPECT_EQ(model.leftTop, c.bodyTop);
        EXPECT_EQ(model.rightHeight, c.bodyHeight);
        EXPECT_EQ(model.leftWidth, c.leftWidth);
        EXPECT_EQ(model.rightWidth, c.rightWidth);
        EXPECT_EQ(model.bodyLeft, c.bodyLeft);
        EXPECT_EQ(model.bodyRight, c.bodyRight);
        EXPECT_EQ(model.pageLeft, c.bodyLeft);
        EXPECT_EQ(model.pageRight, c.bodyRight);
        EXPECT_EQ(model.pageTop, c.bodyTop);
        // This is the room kept free for the footer, not a y position; pageLeft and pageRight are
        // insets in the same way.
        EXPECT_EQ(model.pageBottom, model.footerHeight);
    }
}

TEST_F(SigningConfVisibleTest, CompletionDialogByProviderAndCompletionShown) {
    const std::pair<ProviderType, double> bodies[] = {{ProviderType::none, 100},
                                                      {ProviderType::es, 220},
                                                      {ProviderType::eas, 220},
                                                      {ProviderType::qes, 220},
                                                      {ProviderType::osqes, 90}};
    for (const auto& [type, body] : bodies) {
        // initComplete picks the body height by this type, so it has to be set first.
        SignerBean::instance().processConf.signerProvider.type = type;
        model.initComplete();
        EXPECT_EQ(model.completeWidth, 700);
        EXPECT_EQ(model.completeBodyHeight, body) << qPrintable(providerTypeName(type));
        // Only the body varies between providers: 25 + 220 + 55 + 55 = 355 for es, and 225 for
        // osqes with its body of 90.
        EXPECT_EQ(model.completeHeight, 25 + body + 55 + 55);
    }
    // The case has not been marked as loaded in this test, so the dialog does not wait for that;
    // between the two init calls only completeStatus changes.
    model.init(800, 1200);
    EXPECT_FALSE(model.completeVisible);
    GlobalSigningState::instance().completeStatus = CompleteStatusType::processing;
    model.init(800, 1200);
    EXPECT_TRUE(model.completeVisible);
}

TEST_F(SigningConfVisibleTest, BrandDecidesWhetherThePaletteStartsCollapsed) {
    // Setting the brand updates the model at once, without init. Starting with "false" matters:
    // the empty brand that follows must turn the flag back to true, so its default is applied and
    // the old value is not kept.
    SignerBean::instance().setBrandConf(BrandConf::fromJson({{"collapsedLeft", "false"}}));
    EXPECT_FALSE(model.leftCollapsed);
    SignerBean::instance().setBrandConf(BrandConf::fromJson(OrderedJson::object()));
    EXPECT_TRUE(model.leftCollapsed);

    // The arrow shows for a direction that is not empty and hides for an empty one, which is what
    // ProcessConf gives when the target is already in view.
    model.setFieldDriveWay(QStringLiteral("NEXT"));
    EXPECT_TRUE(model.driveArrowVisible);
    model.setFieldDriveWay(QString());
    EXPECT_FALSE(model.driveArrowVisible);
}

}  // namespace
}  // namespace velmora::process
