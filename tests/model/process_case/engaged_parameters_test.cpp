// Launch parameters: interface choice, defaults, checks, masking of secrets, and their copy into the
// process token.
#include "core/app/engaged_parameters.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"
#include "model/process_case/process_token.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// Gives each environment its own return address, so a test can tell from the address alone which
// environment was chosen.
class EngagedParametersTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto& env = EnvironmentProperties::instance();
        env.redirectDefault = "https://default.example/return";
        env.redirectWextor = "https://wextor.example/return";
        env.redirectSharepoint = "https://sharepoint.example/return";
        // The interface choice is a global that desktop can change to v3. It is set before each
        // test and put back afterwards, so that no later test inherits it.
        experience = "v2";
    }
    void TearDown() override {
        experience = "v2";
        ServicesTest::TearDown();
    }
};

// Each row checks the whole outcome of one command line, since the flags do not follow from each
// other: without arguments the code is missing, yet the launch is valid because the standalone
// interface needs none.
TEST_F(EngagedParametersTest, ArgumentsGiveMapFlagsAndErrorCode) {
    struct Case {
        const char* name;
        QStringList arguments;
        // A list and not a map, so the order counts too. Given keys come first in the order of the
        // arguments, then the missing defaults as tenant, brand, role and redirect_uri.
        QList<QPair<QString, QString>> params;
        // legacy is true where no argument forms a key and value. An empty or blank code leaves
        // both valid and hasCode false.
        bool legacy, valid, hasCode;
        // The error code can be filled on a valid launch, as in the first two rows, so it must not
        // be used alone to refuse one.
        QString errorCode;
        QString experience;
    };
    const QString def = "https://default.example/return";
    const std::vector<Case> cases = {
        {"no arguments",
         {},
         {{"tenant", "default"}, {"brand", "default"}, {"role", "SIGNER"}, {"redirect_uri", def}},
         true,
         true,
         false,
         "PARAMS.CODE.MISSING",
         "v2"},
        {"a file path only",
         {"/home/u/contract.pdf"},
         {{"tenant", "default"}, {"brand", "default"}, {"role", "SIGNER"}, {"redirect_uri", def}},
         true,
         true,
         false,
         "PARAMS.CODE.MISSING",
         "v2"},
        {"a path with one =",
         {"/home/u/a=b.pdf"},
         {{"/home/u/a", "b.pdf"},
          {"tenant", "default"},
          {"brand", "default"},
          {"role", "SIGNER"},
          {"redirect_uri", def}},
         false,
         false,
         false,
         "PARAMS.CODE.MISSING",
         "v3"},
        {"tenant and code",
         {"tenant=default", "code=abc"},
         {{"tenant", "default"},
          {"code", "abc"},
          {"brand", "default"},
          {"role", "SIGNER"},
          {"redirect_uri", def}},
         false,
         true,
         true,
         "",
         "v3"},
        {"empty code",
         {"tenant=default", "code="},
         {{"tenant", "default"},
          {"code", ""},
          {"brand", "default"},
          {"role", "SIGNER"},
          {"redirect_uri", def}},
         false,
         false,
         false,
         "PARAMS.CODE.EMPTY",
         "v3"},
        {"blank code",
         {"code=   "},
         {{"code", "   "},
          {"tenant", "default"},
          {"brand", "default"},
          {"role", "SIGNER"},
          {"redirect_uri", def}},
         false,
         false,
         false,
         "PARAMS.CODE.EMPTY",
         "v3"},
        // Values with "=" under known keys are split at the first "=" only.
        {"base64 code with padding",
         {"code=QUJD==", "redirect_uri=https://r.example/cb?a=1&b=2"},
         {{"code", "QUJD=="},
          {"redirect_uri", "https://r.example/cb?a=1&b=2"},
          {"tenant", "default"},
          {"brand", "default"},
          {"role", "SIGNER"}},
         false,
         true,
         true,
         "",
         "v3"},
        {"unknown key with two =",
         {"x=1=2", "code=c"},
         {{"code", "c"},
          {"tenant", "default"},
          {"brand", "default"},
          {"role", "SIGNER"},
          {"redirect_uri", def}},
         false,
         true,
         true,
         "",
         "v3"},
        {"key given twice keeps first place and last value",
         {"brand=a", "code=c", "brand=b"},
         {{"brand", "b"}, {"code", "c"}, {"tenant", "default"}, {"role", "SIGNER"}, {"redirect_uri", def}},
         false,
         true,
         true,
         "",
         "v3"},
        {"lower-case role stays",
         {"role=viewer", "code=c"},
         {{"role", "viewer"},
          {"code", "c"},
          {"tenant", "default"},
          {"brand", "default"},
          {"redirect_uri", def}},
         false,
         true,
         true,
         "",
         "v3"},
        {"blank role becomes SIGNER",
         {"role= ", "code=c"},
         {{"role", "SIGNER"},
          {"code", "c"},
          {"tenant", "default"},
          {"brand", "default"},
          {"redirect_uri", def}},
         false,
         true,
         true,
         "",
         "v3"},
    };
    for (const auto& c : cases) {
        // An earlier row may have left v3 behind, and a row that should keep v2 would then fail
        // for the wrong reason.
        experience = "v2";
        EngagedParameters p;
        p.desktop(c.arguments);
        // For brand=a, code=c, brand=b the list starts with brand as b and then code: the later
        // value replaces the earlier one in place. The unknown x=1=2 is dropped, while an unknown
        // key with a single equals sign is kept.
        EXPECT_EQ(p.params, c.params) << c.name;
        EXPECT_EQ(p.legacy, c.legacy) << c.name;
        EXPECT_EQ(p.valid, c.valid) << c.name;
        EXPECT_EQ(p.hasCode, c.hasCode) << c.name;
        EXPECT_EQ(p.errorCode, c.errorCode) << c.name;
        // The interface goes with the legacy flag in these rows: v2 where it is true, v3 where it
        // is false.
        EXPECT_EQ(experience, c.experience) << c.name;
    }
}

TEST_F(EngagedParametersTest, RoleMustBeExactlyOneOfTheThree) {
    struct Case {
        QString role;
        QString errorCode;
    };
    // Case and outer blanks are ignored by the check. SIGN and R|D are pieces of the role names
    // written in a row, so these rows would catch a search for part of a text where a whole role
    // must match.
    const std::vector<Case> cases = {
        {"SIGNER", ""},
        {" signer ", ""},
        {"Viewer", ""},
        {"DESIGNER", ""},
        {"SIGN", "PARAMS.ROLE.WRONG"},
        {"R|D", "PARAMS.ROLE.WRONG"},
        {"VIEWER|DESIGNER", "PARAMS.ROLE.WRONG"},
        {"ADMIN", "PARAMS.ROLE.WRONG"},
        {"|SIGNER|", "PARAMS.ROLE.WRONG"},
    };
    for (const auto& c : cases) {
        EngagedParameters p;
        // A valid code goes with each role, as a missing one would put its own error in place of
        // the role error.
        p.desktop({"role=" + c.role, "code=c"});
        EXPECT_EQ(p.errorCode, c.errorCode) << c.role.toStdString();
        EXPECT_EQ(p.role(), c.role);  // stored as given
        EXPECT_TRUE(p.valid);         // a wrong role alone does not stop a valid code
    }
    // A code error replaces a role error.
    EngagedParameters p;
    p.desktop({"role=ADMIN"});
    EXPECT_EQ(p.errorCode, "PARAMS.CODE.MISSING");
}

TEST_F(EngagedParametersTest, EnvironmentLogoProviderAndAuthid) {
    EngagedParameters p;
    // The blanks and mixed case are deliberate. The environment and the logo flag are recognised
    // in spite of them, and provider and authid are trimmed, but the tenant is kept exactly as
    // given.
    p.desktop({"tenant=  WEXTOR ", "code=c", "logo= TRUE ", "provider= qes ", "authid= 42 ", "auth=x"});
    EXPECT_TRUE(p.envWextor);
    EXPECT_FALSE(p.envSharePoint);
    EXPECT_EQ(p.tenant(), "  WEXTOR ");
    EXPECT_TRUE(p.showLogo);
    EXPECT_EQ(p.provider, "qes");
    EXPECT_EQ(p.authid, "42");
    // No redirect was given, so the address comes from the environment that the tenant selects and
    // not from the general default.
    EXPECT_EQ(p.redirectUri(), "https://wextor.example/return");

    // The same object is parsed again, so the flags of the first call must not survive: showLogo
    // goes back to false.
    p.desktop({"tenant=sharepoint", "code=c"});
    EXPECT_TRUE(p.envSharePoint);
    EXPECT_FALSE(p.valid);  // no acceptance rule for this environment yet
    // A code was given, yet hasCode is false and there is no error code. Callers must look at
    // valid to learn that the launch is refused.
    EXPECT_FALSE(p.hasCode);
    EXPECT_EQ(p.errorCode, "");
    EXPECT_EQ(p.redirectUri(), "https://sharepoint.example/return");
    EXPECT_FALSE(p.showLogo);
}

TEST_F(EngagedParametersTest, OnlyAbsoluteWebAddressesAreTakenAsRedirect) {
    struct Case {
        QString given;
        QString kept;
    };
    const QString def = "https://default.example/return";
    const std::vector<Case> cases = {
        {"https://caller.example/done?x=1", "https://caller.example/done?x=1"},
        {"http://127.0.0.1:8080/back", "http://127.0.0.1:8080/back"},
        {"file:///etc/passwd", def},
        {"javascript:alert(1)", def},
        {"C:\\Windows\\system32\\calc.exe", def},
        {"/relative/path", def},
        {"https://", def},
        {"ms-settings:", def},
    };
    for (const auto& c : cases) {
        EngagedParameters p;
        // The address is joined in unescaped. This works because a known key is split at its first
        // equals sign, so the one in "?x=1" stays in the value.
        p.desktop({"code=c", "redirect_uri=" + c.given});
        EXPECT_EQ(p.redirectUri(), c.kept) << c.given.toStdString();
        // A refused address sets both flags, for the default then stands in as well.
        EXPECT_EQ(p.redirectRefused, c.kept != c.given);
        EXPECT_EQ(p.redirectDefaulted, c.kept != c.given);
    }
    // None given: the default stands in, and the parameters say so.
    EngagedParameters none;
    none.desktop({"code=c"});
    EXPECT_EQ(none.redirectUri(), def);
    EXPECT_TRUE(none.redirectDefaulted);
    // This flag separates the two ways to the default: an address that was turned down, and none
    // given at all.
    EXPECT_FALSE(none.redirectRefused);
}

TEST_F(EngagedParametersTest, TraceMasksCodeAndAuth) {
    // The mask is eight asterisks for a value of six characters and for one of three, so the trace
    // does not show how long the secret is.
    EXPECT_EQ(EngagedParameters::loggableValue("code", "S3cr3t"), "********");
    EXPECT_EQ(EngagedParameters::loggableValue("auth", "Xy9"), "********");
    EXPECT_EQ(EngagedParameters::loggableValue("tenant", "default"), "default");
    // Whole arguments split like launch parameters: at the first "=", whatever follows.
    const QList<QPair<QString, QString>> arguments{
        {"code=S3cr3t", "code=********"}, {"code=YWJj==", "code=********"},   {"auth=a=b=c", "auth=********"},
        {"tenant=a=b", "tenant=a=b"},     {"/home/u/a.pdf", "/home/u/a.pdf"}, {"=x", "=x"}};
    // In "auth=a=b=c" everything after the first equals sign is hidden. An argument without a key,
    // such as "=x", and one that is no parameter are shown as they are.
    for (const auto& [argument, shown] : arguments)
        EXPECT_EQ(EngagedParameters::loggableArgument(argument), shown) << argument.toStdString();
}

// A file opened with the program whose name holds "=" is a file to open, not a launch parameter: the
// standalone interface starts and the hand-over of a later start takes it as the file.
TEST_F(EngagedParametersTest, AnArgumentNamingAFileIsAFileWhateverItHolds) {
    QTemporaryDir dir;
    const QString file = dir.filePath("report=final.pdf");
    // The file has to exist: that is what marks the argument as a file. The path /home/u/a=b.pdf
    // in the table above names none and is split into a key and a value.
    test::writeFile(file, "%PDF-1.4");
    EngagedParameters alone;
    alone.desktop({file});
    EXPECT_TRUE(alone.legacy);
    EXPECT_TRUE(alone.valid);
    EXPECT_EQ(experience, "v2");
    EngagedParameters withParameters;
    withParameters.desktop({file, "tenant=acme", "code=c1"});
    EXPECT_FALSE(withParameters.legacy);
    // The path appears nowhere among the keys, neither whole nor as its part before the equals
    // sign. The given parameters come first, then the defaults.
    EXPECT_EQ(withParameters.keys(), QStringList({"tenant", "code", "brand", "role", "redirect_uri"}));

    QStringList lines;
    Logger::setRootLevel(Level::All);
    // The listener holds a reference to the local list, so it must be removed before the test
    // ends.
    Logger::addRecordListener([&](const LogRecord& r) { lines << r.message; });
    // The path to open is a global. It is emptied before the calls, and again at the end for the
    // tests that follow.
    openAsPath.clear();
    // The first argument is a launch parameter, so the file behind it is not handed over even
    // though it exists.
    AppEngine::openAsStart({"code=YWJj==", file});
    EXPECT_EQ(openAsPath, "");
    AppEngine::openAsStart({file});
    EXPECT_EQ(openAsPath, file);
    // A path that names no file is handed over too: the workspace tells why it cannot be opened.
    const QString missing = QFileInfo(file).absolutePath() + "/missing.pdf";
    AppEngine::openAsStart({missing});
    EXPECT_EQ(openAsPath, missing);
    // The reset comes before the checks that end the test, while the list the listener writes to
    // is still alive.
    Logger::resetForTests();
    openAsPath.clear();
    // Each call leaves one line naming its first argument, with the code masked. The file
    // following the code in the first call is not logged.
    EXPECT_EQ(lines, QStringList({"OPEN.AS.START: code=********", "OPEN.AS.START: " + file,
                                  "OPEN.AS.START: " + missing}));
}

TEST_F(EngagedParametersTest, ProcessTokenTakesTheLaunchValues) {
    EngagedParameters p;
    // The role is given in lower case on purpose: it passes the check of the parameters, but the
    // token compares it differently.
    p.desktop({"tenant=t1", "brand=b1", "role=signer", "code=c1", "redirect_uri=https://r.example/"});
    process::ProcessToken token;
    token.setEngaged(p);
    EXPECT_EQ(token.tenant(), "t1");
    EXPECT_EQ(token.brand(), "b1");
    EXPECT_EQ(token.authorizationCode(), "c1");
    // The token offers the launch redirect under this name, with the address unchanged.
    EXPECT_EQ(token.redirectUriError(), "https://r.example/");
    EXPECT_EQ(token.role(), "signer");
    EXPECT_FALSE(token.isSigner());  // exact comparison: a lower-case role leads to the designer page
    p.desktop({"code=c1"});
    // The token is filled a second time. The default role SIGNER has to replace the earlier
    // lower-case one for isSigner to turn true.
    token.setEngaged(p);
    EXPECT_TRUE(token.isSigner());
}

}  // namespace
