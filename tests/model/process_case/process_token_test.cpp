// The process token and the signer bean's check of the token and return addresses.
#include <gtest/gtest.h>

#include "core/app/engaged_parameters.h"
#include "model/process_platform/oauth2_token_response.h"
#include "model/signer/process/signer_bean.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using process::ProcessToken;
using process::SignerBean;

namespace {

// Checks how a process token is built up from launch arguments and a service answer, and which
// error code is reported when a value is missing or wrong. The helper here gives a complete answer
// that tests then spoil one value at a time; its actor is padded with spaces so that trimming
// shows. The other helper gives a token that has seen only the launch, which is where the tenant
// comes from. Tests usually combine the two through setToken, and the last one places the result
// in the SignerBean singleton, whose check adds the return addresses.
Oauth2Info fullInfo() {
    Oauth2Info info;
    info.actorId = QStringLiteral(" actor-1 ");
    info.roleCode = QStringLiteral("SIGNER");
    info.processId = QStringLiteral("case-7");
    info.actionCode = QStringLiteral("SIGN");
    info.redirectUriSuccess = QStringLiteral("https://ok.example");
    info.redirectUriError = QStringLiteral("https://ko.example");
    info.clientData = QStringLiteral("opaque");
    info.signatureToken = QStringLiteral("true");
    return info;
}

// The token comes back without an access token or an actor, so it is not valid until setToken adds
// an answer with information.
ProcessToken launched(const QStringList& arguments) {
    EngagedParameters parameters;
    parameters.desktop(arguments);
    ProcessToken token;
    token.setEngaged(parameters);
    return token;
}

// The steps share token, answer and info by reference and build on one another, so they cannot be
// reordered or run singly.
TEST(ProcessToken, IsValidWalksTheChecksInOrder) {
    // Each row fills one more value; the code is that of the first check still failing.
    ProcessToken token;
    Oauth2Token answer;
    struct Step {
        std::function<void()> fill;
        const char* code;
    };
    Oauth2Info info;
    // Emptied explicitly, so the step for a missing role does not depend on what a new Oauth2Info
    // holds.
    info.roleCode = QString();
    // The answer takes a copy of info, so a change to info reaches the token only through another
    // call of this.
    const auto apply = [&] {
        answer.info = info;
        token.setToken(answer);
    };
    const std::vector<Step> steps = {
        {[] {}, "TOKEN.EMPTY"},
        {[&] {
             answer.accessToken = QStringLiteral("at");
             apply();
         },
         "TOKEN.TENANT.EMPTY"},
        {[&] {
             // Replaces the whole token, access token included; apply must follow to hand over the
             // "at" that answer still holds.
             token = launched({"tenant=acme", "code=c"});
             apply();
         },
         "TOKEN.ROLE.EMPTY"},
        {[&] {
             // An unknown role is enough to pass the check for an empty one. The actor is checked
             // next, and only then whether the role is allowed, so OWNER is reported one step
             // later.
             info.roleCode = QStringLiteral("OWNER");
             apply();
         },
         "TOKEN.ACTOR.EMPTY"},
        {[&] {
             info.actorId = QStringLiteral("a1");
             apply();
         },
         "TOKEN.ROLE.INVALID"},
        {[&] {
             // The role is accepted in lower case and with outer spaces, which moves the failure
             // on to the process.
             info.roleCode = QStringLiteral(" signer ");
             apply();
         },
         "TOKEN.PROCESS.EMPTY"},
        {[&] {
             info.processId = QStringLiteral("p1");
             apply();
         },
         "TOKEN.ACTION.EMPTY"},
        {[&] {
             info.actionCode = QStringLiteral("REFUSE");
             apply();
         },
         "TOKEN.ACTION.INVALID"},
    };
    for (const Step& step : steps) {
        step.fill();
        EXPECT_FALSE(token.isValid()) << step.code;
        EXPECT_EQ(token.errorCode(), step.code);
    }
    // A success keeps the last code; lower case and a role spanning two list entries pass.
    info.actionCode = QStringLiteral("sign");
    apply();
    EXPECT_TRUE(token.isValid());
    EXPECT_EQ(token.errorCode(), "TOKEN.ACTION.INVALID");
    EXPECT_FALSE(token.isSigner());  // " signer " is not exactly "SIGNER"
    info.roleCode = QStringLiteral("VIEWER|SIGNER");
    apply();
    EXPECT_TRUE(token.isValid());
}

TEST(ProcessToken, SetTokenWithoutInformationChangesOnlyTheAccessToken) {
    // The launch address in redirect_uri serves as the error return address until an answer with
    // information replaces it.
    ProcessToken token =
        launched({"tenant= acme ", "role=SIGNER", "code=c1", "redirect_uri=https://back.example"});
    EXPECT_EQ(token.tenant(), "acme");
    EXPECT_TRUE(token.isSigner());
    // The missing information leaves role, address and code from the launch as they were; the
    // access token itself is trimmed.
    token.setToken(Oauth2Token{QStringLiteral(" at "), std::nullopt, {}});
    EXPECT_EQ(token.accessToken(), "at");
    EXPECT_EQ(token.role(), "SIGNER");
    EXPECT_EQ(token.redirectUriError(), "https://back.example");
    EXPECT_EQ(token.authorizationCode(), "c1");
    // Tenant and role came with the launch and the access token with the answer, so the actor is
    // the first value found missing.
    EXPECT_FALSE(token.isValid());
    EXPECT_EQ(token.errorCode(), "TOKEN.ACTOR.EMPTY");

    // With information every value is replaced, an empty return address too.
    Oauth2Info info = fullInfo();
    info.redirectUriError = QString();
    token.setToken(Oauth2Token{QStringLiteral("at2"), info, {}});
    EXPECT_EQ(token.actorId(), "actor-1");
    EXPECT_EQ(token.processId(), "case-7");
    EXPECT_EQ(token.actionCode(), "SIGN");
    EXPECT_EQ(token.clientData(), "opaque");
    EXPECT_EQ(token.redirectUriSuccess(), "https://ok.example");
    EXPECT_EQ(token.redirectUriError(), "");
    // Valid even with an empty error address: the token does not check return addresses, the
    // signer bean does.
    EXPECT_TRUE(token.isValid());
}

// Unlike role and action, this text is compared as it stands, without trimming or ignoring case.
// Each row uses a new token, so no earlier true can carry over.
TEST(ProcessToken, SignatureTokenOnlyForExactlyTrue) {
    for (const auto& [text, on] : std::vector<std::pair<QString, bool>>{
             {"true", true}, {"TRUE", false}, {" true", false}, {"false", false}, {"", false}}) {
        Oauth2Info info = fullInfo();
        info.signatureToken = text;
        ProcessToken token;
        token.setToken(Oauth2Token{QStringLiteral("at"), info, {}});
        EXPECT_EQ(token.usesSignatureToken(), on) << qPrintable(text);
    }
}

using SignerBeanToken = test::ServicesTest;

TEST_F(SignerBeanToken, ReturnAddressesFromTokenOrBrand) {
    struct Case {
        const char* tokenSuccess;
        const char* tokenError;
        const char* brandSuccess;
        const char* brandFailed;
        bool valid;
        const char* code;
    };
    // For each address the token's value comes first and the brand's fills in when it is blank, so
    // " " as the token's error address yields to the brand's. With both addresses missing, success
    // is reported first. "before" marks rows where a success must leave the earlier code alone.
    const std::vector<Case> cases = {
        {"https://ok", "https://ko", "", "", true, "before"},
        {"", "https://ko", "https://brand-ok", "", true, "before"},
        {"https://ok", " ", "", "https://brand-ko", true, "before"},
        {"", "", "", "", false, "URI.SUCCESS.EMPTY"},
        {" ", "https://ko", " ", "", false, "URI.SUCCESS.EMPTY"},
        {"https://ok", "", "", "", false, "URI.FAILED.EMPTY"},
    };
    for (const Case& c : cases) {
        SignerBean::resetForTests();
        SignerBean& bean = SignerBean::instance();
        bean.setError(QStringLiteral("before"), QStringLiteral("sub"));
        // Supplies the tenant; without it the token would fail with TOKEN.TENANT.EMPTY and the
        // addresses would not decide the result.
        bean.processToken = launched({"tenant=acme", "role=SIGNER", "code=c"});
        Oauth2Info info = fullInfo();
        info.redirectUriSuccess = QString::fromLatin1(c.tokenSuccess);
        info.redirectUriError = QString::fromLatin1(c.tokenError);
        bean.processToken.setToken(Oauth2Token{QStringLiteral("at"), info, {}});
        // The brand calls its error address redirectUriFailed, while the token calls it
        // redirectUriError.
        bean.brandConf = process::BrandConf::fromJson(
            {{"redirectUriSuccess", c.brandSuccess}, {"redirectUriFailed", c.brandFailed}});
        EXPECT_EQ(bean.isProcessTokenValid(), c.valid) << c.code;
        EXPECT_EQ(bean.errorCode, c.code);
        EXPECT_EQ(bean.errorSubCode, "sub");
    }
    // A failing token reports its own code.
    SignerBean::resetForTests();
    SignerBean& bean = SignerBean::instance();
    bean.errorSubCode = QStringLiteral("sub");
    Oauth2Info info = fullInfo();
    // Both addresses are present in this answer, so the role is the only thing that can fail.
    info.roleCode = QStringLiteral("OWNER");
    bean.processToken = launched({"tenant=acme", "code=c"});
    bean.processToken.setToken(Oauth2Token{QStringLiteral("at"), info, {}});
    EXPECT_FALSE(bean.isProcessTokenValid());
    EXPECT_EQ(bean.errorCode, "TOKEN.ROLE.INVALID");
    EXPECT_EQ(bean.errorSubCode, "sub");
}

}  // namespace
