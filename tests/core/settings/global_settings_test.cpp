// The settings document: reading, writing back in its key orders, failures and queries.
#include "core/settings/global_settings.h"

#include <gtest/gtest.h>

#include "core/brand/assets.h"
#include "core/settings/environment_properties.h"
#include "core/utils/platform_information.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// Follows the settings document in a circle: the asset or the service's base64 text becomes JSON,
// fromJson fills the one shared GlobalSettings, and toJson or toBase64Json writes it out again.
// fromJson returns a reference to that shared instance, so a reference kept from one call shows
// the next document too. The tests compare key order as well as values, and check that a refused
// document changes nothing and that a new one inherits nothing from the last. Log records are
// collected as text in the fixture, where a test can count them.
std::vector<std::string> keysOf(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

QString base64Of(const std::string& text) {
    return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}

// Builds a complete permissions object. The parser refuses one that lacks a required key such as
// dash.custom or tsp.xades, so tests start from this and spoil a single key.
OrderedJson permissionsJson() {
    OrderedJson json = OrderedJson::object();
    for (const char* key : Permissions::keys()) json[key] = "disable";
    json["tsp.xades"] = "disable";
    return json;
}

class GlobalSettingsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        PlatformInformation::init();
        // The listener holds the fixture's address, so it must not be called once the test object
        // is gone.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
    }
    QStringList lines;
};

TEST_F(GlobalSettingsTest, DefaultDocumentIsWrittenBackInTheKeyOrders) {
    // Set before toJson runs, because the written version comes from here and not from the asset.
    EnvironmentProperties::instance().apiVersion = QStringLiteral("9.9");
    const OrderedJson asset = test::runTask(GlobalSettings::parserJsonFromAssets());
    const OrderedJson out = GlobalSettings::fromJson(asset).toJson();

    EXPECT_EQ(keysOf(out),
              (std::vector<std::string>{"version", "revision", "lang", "customerCode", "recovery", "support",
                                        "dash", "permissions", "signatures"}));
    EXPECT_EQ(out["version"], "9.9");
    EXPECT_EQ(out["revision"], VELMORA_VERSION "." VELMORA_BUILD_NUMBER);
    EXPECT_EQ(keysOf(out["dash"]), (std::vector<std::string>{"dashmenu", "omnimenu"}));
    // Index 0 needs the asset to hold at least one omnimenu entry; the preferences check below
    // relies on the same.
    EXPECT_EQ(keysOf(out["dash"]["omnimenu"][0]),
              (std::vector<std::string>{"key", "enable", "active", "visible"}));

    // The switches come first, in the order of Permissions::keys(), and the nested
    // pades.preferences object closes the section.
    std::vector<std::string> permissionKeys(Permissions::keys().begin(), Permissions::keys().end());
    permissionKeys.push_back("pades.preferences");
    EXPECT_EQ(keysOf(out["permissions"]), permissionKeys);
    EXPECT_EQ(keysOf(out["permissions"]["pades.preferences"]),
              (std::vector<std::string>{"visible", "all", "group", "personal"}));

    const auto& signatures = out["signatures"];
    EXPECT_EQ(keysOf(signatures), (std::vector<std::string>{"pades", "cades", "xades"}));
    EXPECT_EQ(keysOf(signatures["pades"]), (std::vector<std::string>{"preferences", "images"}));
    EXPECT_EQ(keysOf(signatures["pades"]["preferences"][0]),
              (std::vector<std::string>{"key",        "type",  "desc.loc.key", "desc",        "editable",
                                        "reason",     "tsp",   "ltv",          "signer.name", "reason.text",
                                        "text",       "date",  "font.family",  "font.size",   "color.text",
                                        "color.grap", "scale", "layout",       "img.key",     "locks"}));
    EXPECT_EQ(keysOf(signatures["cades"]), (std::vector<std::string>{"matrioska", "parallel", "counter"}));
    EXPECT_EQ(keysOf(signatures["xades"]), (std::vector<std::string>{"quale"}));

    // Everything the asset holds comes back unchanged (the asset's own "version" is replaced).
    EXPECT_EQ(out["dash"], asset["dash"]);
    EXPECT_EQ(out["signatures"], asset["signatures"]);
    EXPECT_EQ(out["permissions"], asset["permissions"]);
}

TEST_F(GlobalSettingsTest, WrittenDocumentParsesAgain) {
    // What the workspace sends back with set-signer is what the next login parses: a required member
    // missing from our own output would lock the account out.
    const OrderedJson asset = test::runTask(GlobalSettings::parserJsonFromAssets());
    const OrderedJson once = GlobalSettings::fromJson(asset).toJson();
    // The second pass reads our own output, so equality means that writing is stable: nothing is
    // lost, added or moved by another round.
    const OrderedJson twice = GlobalSettings::fromJson(once).toJson();
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once["permissions"]["tsp.xades"], "disable");
}

TEST_F(GlobalSettingsTest, NeverFilledDocumentWritesNulls) {
    const OrderedJson out = GlobalSettings::instance().toJson();
    // version and revision are not in this list because toJson takes them from the environment and
    // the build, even when no document was read.
    for (const char* key :
         {"lang", "customerCode", "recovery", "support", "dash", "permissions", "signatures"})
        EXPECT_TRUE(out[key].is_null()) << key;
    EXPECT_EQ(GlobalSettings::instance().toString(), "null|null|null|null");
    // With no dash section, each query has its own fallback: "hidden" for the dash menu and
    // "onlyright" for the omni menu.
    EXPECT_EQ(GlobalSettings::instance().dashKeySelected(), "hidden");
    EXPECT_EQ(GlobalSettings::instance().omniKeySelected(), "onlyright");
    EXPECT_FALSE(GlobalSettings::instance().isDashCustom());
    EXPECT_FALSE(GlobalSettings::instance().padesImageByKey("any"));
}

TEST_F(GlobalSettingsTest, ServerTextThatIsNoObjectGivesEmptyObjectAndSevereLine) {
    const std::vector<std::optional<QString>> bad = {
        QString(""),
        QStringLiteral("not base64 at all!"),
        base64Of("[1, 2]"),
        base64Of("{\"lang\": "),
        QString::fromLatin1(QByteArray("{\"a\":\"\xff\xfe\"}").toBase64()),  // not UTF-8
        QStringLiteral("eyJhIjox_Q=="),                                      // URL-safe alphabet
        base64Of(("{\"dash\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}").toStdString()),  // too deep
    };
    for (const auto& text : bad) {
        // Cleared for each row, so the size check below proves one record per bad text and not a
        // running total.
        lines.clear();
        EXPECT_EQ(GlobalSettings::parserJsonFromServer(text), OrderedJson::object()) << text->toStdString();
        ASSERT_EQ(lines.size(), 1) << text->toStdString();
        EXPECT_TRUE(lines[0].startsWith("SEVERE ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(" GlobalSettings : ")) << lines[0].toStdString();
    }
    lines.clear();
    // No text at all is not an error: the result is the same empty object as for an empty string,
    // but nothing is logged.
    EXPECT_EQ(GlobalSettings::parserJsonFromServer(std::nullopt), OrderedJson::object());
    EXPECT_EQ(GlobalSettings::parserJsonFromServer(base64Of("{\"lang\":\"en\"}"))["lang"], "en");
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(GlobalSettingsTest, WrongTypeFailsAndLeavesTheDocumentUnchanged) {
    // A brace list becomes a JSON object only when each element is a pair that starts with a
    // string. The extra braces around the "left" entry therefore make omnimenu an array with one
    // object.
    OrderedJson good = {{"lang", "it"}, {"dash", {{"omnimenu", {{{"key", "left"}, {"active", true}}}}}}};
    good["permissions"] = permissionsJson();
    GlobalSettings::fromJson(good);
    const OrderedJson before = GlobalSettings::instance().toJson();

    // A discarded value marks "erase this key". Null cannot be the marker, because a null
    // permission is itself one of the cases. The document also changes lang to "en", so a parser
    // that stored members as it went would show up against the "it" saved before.
    auto withPermission = [](const char* key, OrderedJson value) {
        OrderedJson doc = {{"lang", "en"}};
        doc["permissions"] = permissionsJson();
        if (value.is_discarded())
            doc["permissions"].erase(key);
        else
            doc["permissions"][key] = value;
        return doc;
    };
    // Each document has one fault at a different depth. The font size must be a whole number: 12.5
    // is refused here, while PresetSection reads 12.
    const std::vector<std::pair<const char*, OrderedJson>> cases = {
        {"lang as number", {{"lang", 5}}},
        {"guide as object", {{"guide", OrderedJson::object()}}},
        {"dash menu without key", {{"lang", "en"}, {"dash", {{"dashmenu", {{{"active", true}}}}}}}},
        {"dash switch as text", {{"dash", {{"omnimenu", {{{"key", "left"}, {"active", "yes"}}}}}}}},
        {"providers as object", {{"signatureProviders", OrderedJson::object()}}},
        {"missing tsp.xades", withPermission("tsp.xades", OrderedJson(OrderedJson::value_t::discarded))},
        {"missing dash.custom", withPermission("dash.custom", OrderedJson(OrderedJson::value_t::discarded))},
        {"permission as boolean", withPermission("tsp.pades", true)},
        {"permission null", withPermission("omni.left", nullptr)},
        {"font size 12.5",
         {{"lang", "en"},
          {"signatures", {{"pades", {{"preferences", {{{"key", "k"}, {"font.size", 12.5}}}}}}}}}},
        {"image key as number", {{"signatures", {{"pades", {{"images", {{{"key", 3}}}}}}}}}},
        {"cades as text", {{"signatures", {{"cades", "x"}}}}},
    };
    for (const auto& [name, doc] : cases) {
        EXPECT_THROW(GlobalSettings::fromJson(doc), JsonTypeError) << name;
        EXPECT_EQ(GlobalSettings::instance().toJson(), before) << name;
    }
}

TEST_F(GlobalSettingsTest, NextUsersDocumentStartsFromTheCreationState) {
    OrderedJson first = {{"lang", "it"}, {"customerCode", "ACME"}};
    first["permissions"] = permissionsJson();
    first["permissions"]["dash.custom"] = "enable";
    first["signatures"] = {
        {"pades", {{"preferences", {{{"key", "p1"}}}}, {"images", {{{"key", "i"}, {"base64", "QQ=="}}}}}}};
    first["signatureProviders"] = {{{"code", "QES"}, {"key", "q"}}};
    GlobalSettings::fromJson(first);
    // Asserted first, because the checks for absence below would prove nothing if the first
    // document had not taken hold.
    ASSERT_TRUE(GlobalSettings::instance().isDashCustom());
    ASSERT_EQ(GlobalSettings::instance().padesImageByKey("i"), QString("QQ=="));

    // Only lang is given, so each other member must fall back to its creation state; otherwise one
    // user's images, permissions or providers would reach the next user.
    GlobalSettings::fromJson({{"lang", "en"}});
    const auto& settings = GlobalSettings::instance();
    EXPECT_FALSE(settings.signatures);
    EXPECT_FALSE(settings.permissions);
    EXPECT_FALSE(settings.customerCode);
    EXPECT_TRUE(settings.signatureProviders.isEmpty());
    EXPECT_FALSE(settings.isDashCustom());
    EXPECT_FALSE(settings.padesImageByKey("i"));
}

TEST_F(GlobalSettingsTest, MembersAndQueries) {
    // Set before fromJson, which fills a null support from here; recovery has its own value in the
    // document and keeps it.
    EnvironmentProperties::instance().tarvosSupport = QStringLiteral("https://support.example");
    EnvironmentProperties::instance().recoveryPage = QStringLiteral("https://recovery.example");
    // The revision is read from the key "revisiong", spelled this way, and arrives in toString as
    // 1.0.7.
    OrderedJson doc = {
        {"version", "2"},
        {"revisiong", "1.0.7"},
        {"lang", "en"},
        {"support", nullptr},
        {"recovery", "https://own.example"},
        {"guide", nullptr},
        {"dash",
         {{"dashmenu", {{{"key", "essential"}}, {{"key", "extended"}, {"active", true}, {"visible", true}}}},
          {"omnimenu", {{{"key", "left"}}, nullptr, {{"key", "right"}, {"active", true}}}}}},
        {"signatureProviders", {{{"code", "QES"}}, {{"key", "k2"}, {"code", nullptr}}}}};
    auto& settings = GlobalSettings::fromJson(doc);

    EXPECT_EQ(settings.toString(), "2|1.0.7|null|en");
    EXPECT_EQ(settings.support, QString("https://support.example"));
    EXPECT_EQ(settings.recovery, QString("https://own.example"));
    EXPECT_EQ(settings.dashKeySelected(), "extended");
    EXPECT_EQ(settings.omniKeySelected(), "");  // the null entry is active and comes before "right"
    // Flags missing from an entry read as false, while a null entry becomes an empty key with all
    // three flags true. That is why the null entry, and not "right", is the first active one.
    const DashMenu& left = settings.dash->omnimenu[0];
    EXPECT_FALSE(left.enable || left.active || left.visible);
    const DashMenu& nullEntry = settings.dash->omnimenu[1];
    EXPECT_EQ(nullEntry.key, "");
    EXPECT_TRUE(nullEntry.enable && nullEntry.active && nullEntry.visible);
    EXPECT_TRUE(settings.dash->visible("extended"));
    EXPECT_FALSE(settings.dash->visible("essential"));
    EXPECT_TRUE(settings.dash->visibleOmni(""));
    ASSERT_EQ(settings.signatureProviders.size(), 2);
    // A provider's missing key and a null code both become empty text, so toJson writes "" and not
    // null.
    EXPECT_EQ(settings.signatureProviders[0].key, "");
    EXPECT_EQ(settings.signatureProviders[1].toJson().dump(), R"({"code":"","key":"k2"})");

    // Selecting must also switch off the other entries: the null entry stands before "right" and
    // would still win if it stayed active.
    settings.setOmniKeySelected("right");
    EXPECT_EQ(settings.omniKeySelected(), "right");
    // No entry has this key, so none is left active and the query returns its fallback.
    settings.setOmniKeySelected("nowhere");
    EXPECT_EQ(settings.omniKeySelected(), "onlyright");
}

TEST_F(GlobalSettingsTest, PresetSection) {
    OrderedJson doc = {{"signatures", {{"cades", {{"parallel", "enable"}}}}}};
    auto& settings = GlobalSettings::fromJson(doc);
    // The signatures section is there but its pades part is not, so the lookup has to check both
    // levels before it searches the images.
    EXPECT_FALSE(settings.padesImageByKey("k"));
    OrderedJson out = settings.toJson()["signatures"];
    EXPECT_TRUE(out["pades"].is_null());
    EXPECT_TRUE(out["xades"].is_null());
    EXPECT_TRUE(out["cades"]["matrioska"].is_null());

    doc = {{"signatures",
            {{"pades",
              {{"preferences", {{{"key", "a"}, {"font.size", 12}}, nullptr}},
               {"images",
                {{{"key", "x"}, {"base64", "first"}}, {{"key", "x"}, {"base64", "second"}}, nullptr}}}}}}};
    // The result is not needed: settings already refers to the shared instance and now shows this
    // document.
    GlobalSettings::fromJson(doc);
    // Refers into the shared document, so it must not be used after another fromJson.
    const auto& pades = *settings.signatures->pades;
    EXPECT_EQ(pades.preferences[0].fontSize, 12);
    // A null preference stays in the list as an entry with no key, so the positions of the others
    // do not shift.
    EXPECT_FALSE(pades.preferences[1].key);
    // Two images share the key "x"; the first in the list wins.
    EXPECT_EQ(settings.padesImageByKey("x"), QString("first"));
    EXPECT_FALSE(settings.padesImageByKey("y"));
    out = settings.toJson()["signatures"]["pades"];
    EXPECT_TRUE(out["preferences"][0]["img.key"].is_null());
    EXPECT_EQ(out["preferences"][0]["font.size"], 12);
    EXPECT_TRUE(out["images"][2]["key"].is_null());
}

TEST_F(GlobalSettingsTest, BackToTheServiceInStandardBase64) {
    auto& settings = GlobalSettings::fromJson({{"customerCode", "?\?\?>>>"}});
    const QString text = settings.toBase64Json();
    EXPECT_TRUE(text.contains('/') && text.contains('+')) << text.toStdString();
    // Reading back needs the standard alphabet, since the parser refuses the URL-safe one.
    EXPECT_EQ(GlobalSettings::parserJsonFromServer(text), settings.toJson());
}

TEST_F(GlobalSettingsTest, SnapshotPutsBackARefusedChange) {
    auto& settings = GlobalSettings::fromJson(
        {{"lang", "it"}, {"dash", {{"omnimenu", {{{"key", "left"}, {"active", true}}}}}}});
    // A copy by value, so the changes below do not reach it.
    const GlobalSettings saved = settings.snapshot();
    // The menu has no "right" entry, so this leaves nothing active; restore has to bring back the
    // flag on "left" as well as the plain lang member.
    settings.setOmniKeySelected("right");
    settings.lang = QStringLiteral("en");
    settings.restore(saved);
    EXPECT_EQ(settings.omniKeySelected(), "left");
    EXPECT_EQ(settings.lang, QString("it"));
}

}  // namespace
