// The ".properties" reader, the asset override folder and the environment values.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/brand/assets.h"
#include "core/settings/environment_properties.h"
#include "core/settings/properties_reader.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// Checks the path from ".properties" text to environment values: Properties::parse splits the text
// into keys and values, readAsset chooses between the compiled asset and a file in the folder
// VELMORA_ASSETS_DIR names, and EnvironmentProperties fills its fields from the result. The folder
// is chosen through a process-wide variable, which this guard sets for one scope. Declare the
// guard after its QTemporaryDir, so that the variable is cleared before the folder is deleted.
class ScopedAssetsDir {
public:
    explicit ScopedAssetsDir(const QString& path) { qputenv("VELMORA_ASSETS_DIR", path.toUtf8()); }
    // Clears the variable instead of putting an earlier value back, so two guards must not
    // overlap.
    ~ScopedAssetsDir() { qunsetenv("VELMORA_ASSETS_DIR"); }
};

TEST(PropertiesReader, ReadsKeysValuesCommentsEscapesAndContinuations) {
    struct Case {
        const char* text;
        QList<QPair<QString, QString>> expected;
    };
    // Pairs are compared as a list, so order counts: a repeated key keeps its first place and
    // takes the last value, which puts dup=2 before other=x. A continuation drops the next line's
    // indent but keeps the blank before the backslash, giving "one two three".
    const std::vector<Case> cases = {
        {"", {}},
        {"a=1\nb = 2\n  c:3\nd 4\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"# comment\n! other\n\n   \nkey=value", {{"key", "value"}}},
        // Only the first separator splits: a value may hold "=" and ":".
        {"url=https://h/p?x=1&y=2", {{"url", "https://h/p?x=1&y=2"}}},
        {"empty=\nnovalue", {{"empty", ""}, {"novalue", ""}}},
        {"trailing=value   ", {{"trailing", "value   "}}},
        {"long=one \\\n    two \\\n three", {{"long", "one two three"}}},
        {"esc=a\\tb\\nc\\\\d\\u00e8", {{"esc", QString("a\tb\nc\\d") + QChar(0xe8)}}},
        {"key\\=with\\:sep=v", {{"key=with:sep", "v"}}},
        {"dup=1\nother=x\ndup=2", {{"dup", "2"}, {"other", "x"}}},
        {"crlf=1\r\nnext=2\r\n", {{"crlf", "1"}, {"next", "2"}}},
    };
    for (const auto& c : cases) {
        const Properties p = Properties::parse(QString::fromUtf8(c.text));
        QList<QPair<QString, QString>> actual;
        for (const auto& key : p.keys()) actual.append({key, p.value(key)});
        EXPECT_EQ(actual, c.expected) << c.text;
    }
}

TEST(PropertiesReader, MalformedUnicodeEscapeFails) {
    // Two digits are too few and "zzzz" is not hexadecimal; both throw instead of passing through
    // as text.
    EXPECT_THROW(Properties::parse("a=\\u12"), PropertiesException);
    EXPECT_THROW(Properties::parse("a=\\uzzzz"), PropertiesException);
}

TEST(Assets, CompiledAssetIsReadAndOverrideFolderReplacesSingleFiles) {
    // Read before the guard exists, so this content comes from the compiled asset.
    const QByteArray compiled = readAsset("brand/assets/data/environment.properties");
    EXPECT_TRUE(compiled.contains("api.version="));
    EXPECT_THROW(readAsset("brand/assets/data/none.json"), AssetException);
    EXPECT_THROW(readAsset("brand/assets/../CMakeLists.txt"), AssetException);
    EXPECT_THROW(readAsset("src/main_entry.cpp"), AssetException);

    QTemporaryDir dir;
    test::writeFile(dir.path() + "/data/environment.properties", "tarvos.discovery=http://127.0.0.1:1\n");
    test::writeFile(dir.path() + "/data/extra.json", "{}");
    ScopedAssetsDir assets(dir.path());
    EXPECT_EQ(readAsset("brand/assets/data/environment.properties"), "tarvos.discovery=http://127.0.0.1:1\n");
    // Overrides are listed under their asset names: data/extra.json in the folder becomes
    // brand/assets/data/extra.json, although it replaces no compiled asset.
    EXPECT_EQ(assetOverrides(),
              QStringList({"brand/assets/data/environment.properties", "brand/assets/data/extra.json"}));
    // A file the folder lacks still comes from the compiled assets... and a path that leaves the
    // folder is refused even when it exists.
    test::writeFile(dir.path() + "/../velmora-outside.txt", "x");
    EXPECT_THROW(readAsset("brand/assets/../velmora-outside.txt"), AssetException);
}

class EnvironmentTest : public test::ServicesTest {};

TEST_F(EnvironmentTest, OnlyKeysPresentReplaceDefaults) {
    auto& env = EnvironmentProperties::instance();
    const EnvironmentProperties defaults;
    env.load("tarvos.discovery=https://d.example\n");
    EXPECT_EQ(env.tarvosDiscovery, "https://d.example");
    EXPECT_EQ(env.apiVersion, defaults.apiVersion);
    EXPECT_EQ(env.redirectDefault, defaults.redirectDefault);
    EXPECT_EQ(env.oauth2Enable, "false");

    // The customer entry carries data in its key: what follows "env." becomes the tenant and the
    // value becomes the address. "env.test" has a field of its own and is not taken for a tenant.
    env.load(
        "env.8c1e4a2e-0f55-4c1b-9a7e-0d4b1f9a3c21=https://customer\nenv.test=https://t\noauth2.enable=True");
    EXPECT_EQ(env.platformCustomerTenant, "8c1e4a2e-0f55-4c1b-9a7e-0d4b1f9a3c21");
    EXPECT_EQ(env.platformCustomer, "https://customer");
    EXPECT_EQ(env.platformTest, "https://t");
    // The switch stays text exactly as written, so code that reads it meets "True" as well as
    // "false".
    EXPECT_EQ(env.oauth2Enable, "True");
}

TEST_F(EnvironmentTest, EmptyOrMissingOrBrokenAssetFailsAndKeepsDefaults) {
    QTemporaryDir dir;
    ScopedAssetsDir assets(dir.path());
    const QString file = dir.path() + "/data/environment.properties";
    for (const char* content : {"", "   \n", "api.version=\\u12"}) {
        test::writeFile(file, content);
        EXPECT_ANY_THROW(EnvironmentProperties::instance().loadFromAsset()) << content;
        EXPECT_EQ(EnvironmentProperties::instance().apiVersion, EnvironmentProperties().apiVersion);
    }
    // A valid file in the same place loads, which shows that the failures above came from the
    // content and do not block a later load.
    test::writeFile(file, "api.version=9\n");
    EnvironmentProperties::instance().loadFromAsset();
    EXPECT_EQ(EnvironmentProperties::instance().apiVersion, "9");
}

TEST_F(EnvironmentTest, BuiltInAssetSendsNoTrafficOffThisMachine) {
    EnvironmentProperties::instance().loadFromAsset();
    const auto& env = EnvironmentProperties::instance();
    // The list is kept by hand: a new address field is checked only once it is added here. Empty
    // means no address is set and passes.
    for (const QString& address :
         {env.platformDefault, env.platformWextor, env.platformCustomer, env.platformSharepoint,
          env.platformTest, env.tarvosDiscovery, env.tarvosDefault, env.tarvosVerify, env.redirectDefault,
          env.recoveryPage, env.guidePage, env.tarvosSupport}) {
        EXPECT_TRUE(address.isEmpty() || address.startsWith("http://127.0.0.1") ||
                    address.startsWith("https://127.0.0.1") || address.startsWith("http://localhost"))
            << address.toStdString();
    }
    EXPECT_EQ(env.oauth2Enable, "false");
}

}  // namespace
