// The process account service and binding: the account and the seal account into the signer bean,
// the settings document into the presets (reason texts, defaults, failures that keep what was bound),
// the brand's default document, and the login page address of a public digital identity.
#include "process/services/signer_service.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/settings/global_settings.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "process/services/bind_models.h"
#include "support/image_ink.h"
#include "support/raw_http_server.h"
#include "support/recording_browser.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using calvix::Json;
using process::BindModels;
using process::SignerBean;
using process::SignerService;
using test::RawReply;
using test::RawRequest;

namespace {

// Answers with HTTP 200 whatever the body says. A refusal by the platform is therefore modelled as
// a 200 whose JSON holds success false, not as an HTTP error.
RawReply signerOk(const Json& body) {
    return RawReply::json(200, "OK", QByteArray::fromStdString(body.dump()));
}

// Gives the form in which the bean keeps an account's settings: the JSON serialised to text, then
// Base64.
QString base64Json(const Json& json) {
    return QString::fromLatin1(QByteArray::fromStdString(json.dump()).toBase64());
}

// The reason text is derived from the key, so a check on a preset's reason also shows which
// preference it came from: "p1" gives "reason of p1". Tests erase "key" or "reason.text" from the
// result to get incomplete preferences.
Json preference(const std::string& key) {
    return {{"key", key}, {"type", "personal"}, {"reason.text", "reason of " + key}, {"layout", "TOP"}};
}

// The smallest settings document these tests bind: a language, one seal provider, and the
// preferences under signatures.pades. The images list stays empty, so a test that needs pictures
// has to fill it and point to its entries from the preferences.
Json settingsWith(const Json& preferences, const std::string& lang = "en") {
    return {{"lang", lang},
            {"signatureProviders", Json::array({{{"code", "ES"}, {"key", "seal-es"}}})},
            {"signatures", {{"pades", {{"preferences", preferences}, {"images", Json::array()}}}}}};
}

// Runs each test against a local HTTP server that stands for the platform. A test sets the reply,
// calls the service, then looks at the shared SignerBean, the captured log lines, the received
// requests or the opened addresses.
class SignerServiceTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.7"));
        calvixHost = server.base();
        useParameters({"tenant=calvix", "code=LC"});
        // The handler looks at reply when a request arrives, so a test can change the answer
        // between two calls without touching the server. While reply is unset the answer is a bare
        // success that carries no account.
        server.handler = [this](const RawRequest& r) {
            return reply ? reply(r) : signerOk({{"success", true}});
        };
        // The opener gets the address of a fixture member, so TearDown has to withdraw it before
        // the fixture is destroyed.
        BrowserOpener::setForTests(&browser);
    }
    void TearDown() override {
        // The log file is named after the running test, so the tests of this fixture do not
        // overwrite each other's output.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("signer_service") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        BrowserOpener::setForTests(nullptr);
        ServicesTest::TearDown();
    }
    // Replaces the launch parameters of the shared AppEngine. Tests call it again in mid-run to
    // change the launch, for example to add provider and authid.
    static void useParameters(const QStringList& arguments) {
        EngagedParameters parameters;
        parameters.desktop(arguments);
        AppEngine::instance().setEngagedParameters(parameters);
    }
    // Binds a settings document as the account's.
    void bind(const Json& settings) {
        // The order matters: bindActorSettings takes no argument, so the document has to be in the
        // shared GlobalSettings before it runs.
        GlobalSettings::fromJson(settings);
        BindModels::bindActorSettings();
    }
    // Keeps the order of the bean's list, so comparing the result checks the order of the presets
    // as well as their keys.
    static QStringList presetKeys() {
        QStringList keys;
        for (const auto& preset : SignerBean::instance().signatureSettings) keys << preset->key;
        return keys;
    }
    // The account is captured by value because the reply runs later, when the caller's temporary
    // is gone. With success false the account is not sent at all.
    void answerAccount(const Json& account, bool success = true) {
        reply = [account, success](const RawRequest&) {
            return signerOk(success ? Json{{"success", true}, {"account", account}}
                                    : Json{{"success", false}});
        };
    }

    test::RawHttpServer server;
    std::function<RawReply(const RawRequest&)> reply;
    test::RecordingBrowser browser;
    QStringList lines;
};

TEST_F(SignerServiceTest, AccountIsBoundOnlyWhenThePlatformGivesIt) {
    SignerBean& bean = SignerBean::instance();
    // Marker values: a binding that should not have happened would overwrite them.
    bean.surname = "Before";
    bean.settingsB64 = "before";
    bean.token.device = "OTPSMS";
    // A refusal, and a success that names no account: nothing is bound.
    for (const char* unnamed : {R"({"success":false})", R"({"success":true})",
                                R"({"success":true,"account":{"surName":"Nobody","settingsB64":""}})"}) {
        // A case is loaded anew in each round, so the empty flag checked below reflects this
        // round's answer and not the one before.
        bean.processBean().loaded(CalvixCase{});
        // The third answer does carry an account object, with a surname but no userId. The object
        // alone is not enough for the account to be bound.
        reply = [unnamed](const RawRequest&) { return RawReply::json(200, "OK", unnamed); };
        test::runTask(SignerService::instance().getAccount("calvix", "giulia"));
        EXPECT_EQ(bean.surname, "Before") << unnamed;
        EXPECT_EQ(bean.settingsB64, "before") << unnamed;
        EXPECT_EQ(bean.token.device, "OTPSMS") << unnamed;
        EXPECT_TRUE(bean.processBean().empty) << unnamed;
    }

    // The provider and the authid come from the launch, not from the platform's answer. Binding
    // the account joins them on the bean as "SPID : AB12".
    useParameters({"tenant=calvix", "code=LC", "provider=SPID", "authid=AB12"});
    answerAccount({{"userId", "giulia"},
                   {"surName", "Verdi"},
                   {"givenName", "Giulia"},
                   {"email", "g@x.test"},
                   {"mobileNumber", "+39333"},
                   {"settingsB64", "e30="},
                   {"token", {{"device", "OATHMOBILE"}}}});
    test::runTask(SignerService::instance().getAccount("calvix", "giulia"));
    EXPECT_EQ(bean.surname, "Verdi");
    EXPECT_EQ(bean.givenName, "Giulia");
    EXPECT_EQ(bean.email, "g@x.test");
    EXPECT_EQ(bean.mobile, "+39333");
    EXPECT_EQ(bean.settingsB64, "e30=");
    EXPECT_EQ(bean.token.device, "OATHMOBILE");
    EXPECT_EQ(bean.providerAuthId, "SPID : AB12");
}

TEST_F(SignerServiceTest, ReasonTextsComeFromTheLaunchOrFromThePreference) {
    Json preferences = Json::array({preference("p1"), preference("p2")});
    // The second preference has no reason text of its own, which shows both what a missing text
    // becomes and that the launch's identity fills it too.
    preferences[1].erase("reason.text");
    struct Case {
        QStringList arguments;
        QStringList reasons;
    };
    // Without a provider, p1 keeps its own text and p2 gets an empty one. With provider and
    // authid, "SPID : AB12" replaces the text of p1 and also serves p2.
    const Case cases[] = {
        {{"tenant=calvix", "code=LC"}, {"reason of p1", ""}},
        {{"tenant=calvix", "code=LC", "provider=SPID", "authid=AB12"}, {"SPID : AB12", "SPID : AB12"}},
    };
    for (const Case& c : cases) {
        useParameters(c.arguments);
        // Runs after the new parameters and before the settings are bound, so the bean carries
        // this launch's identity when the presets take their reason texts. The blank account adds
        // nothing of its own.
        BindModels::bindGetAccount(SignerBean::instance(), AccountInfo{});
        bind(settingsWith(preferences));
        QStringList reasons;
        for (const auto& preset : SignerBean::instance().signatureSettings)
            reasons << preset->preference->reasonText;
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(SignerBean::instance().defaultPresetKey, "p1");
    }
    // The authid never reaches a log line.
    for (const QString& line : lines) EXPECT_FALSE(line.contains("AB12")) << line.toStdString();
    // The masked line must exist, with the provider readable and the authid starred out. Otherwise
    // the loop above would also pass if nothing had been logged.
    EXPECT_FALSE(lines.filter("CREA.SIGNATURE.SIGNER.NAME p1 | null | SPID : ********").isEmpty());
}

TEST_F(SignerServiceTest, BindingKeepsWhatItHadWhenItStops) {
    SignerBean& bean = SignerBean::instance();
    // Starts in Italian so that the change to English by the next document can be seen.
    bind(settingsWith(Json::array({preference("p1")}), "it"));
    ASSERT_EQ(presetKeys(), QStringList({"p1"}));

    // No preferences: language and providers change, the presets stay.
    bind(settingsWith(Json::array(), "en"));
    EXPECT_EQ(presetKeys(), QStringList({"p1"}));
    EXPECT_EQ(bean.settings.language, LanguageTypes::english);
    ASSERT_EQ(bean.signatureProviders.size(), 1);
    EXPECT_EQ(bean.signatureProviders[0].key, "seal-es");

    // A preference without key stops the binding; the ones before it are bound.
    Json withoutKey = Json::array({preference("q1"), preference("q2"), preference("q3")});
    // Only the middle preference loses its key: q1 is bound, q2 throws and q3 is not reached.
    withoutKey[1].erase("key");
    // Caught by hand because both the code and the message of the exception are checked, which
    // EXPECT_THROW cannot do.
    try {
        bind(settingsWith(withoutKey));
        ADD_FAILURE() << "the binding went through";
    } catch (const TarvosException& e) {
        EXPECT_EQ(e.code(), "C010");
        EXPECT_EQ(e.message(), "Key in null");
    }
    // The earlier p1 is gone: the presets are not rolled back when the binding fails, and the
    // default key already points to the new q1.
    EXPECT_EQ(presetKeys(), QStringList({"q1"}));
    EXPECT_EQ(bean.defaultPresetKey, "q1");

    // A document without PAdES section fails.
    Json noPades = settingsWith(Json::array());
    // An empty preferences list is accepted and leaves the presets alone, while a missing
    // signatures section makes the binding throw.
    noPades.erase("signatures");
    EXPECT_THROW(bind(noPades), std::exception);
}

// The first field's properties are made while the presets' images are still being composed: the fields
// made from that copy of the preset get the image once it is there.
TEST_F(SignerServiceTest, FieldsMadeBeforeTheImageIsComposedGetIt) {
    SignerBean& bean = SignerBean::instance();
    bean.givenName = "Giulia";
    bean.surname = "Verdi";
    bind(settingsWith(Json::array({preference("p1"), preference("p2")})));
    // The field refers to the appearance of the bean's selected copy, not to that of the listed
    // preset, so the composed image has to reach that copy too.
    const process::FieldProperties early = bean.fieldInstance(SignType::pades);
    ASSERT_TRUE(early.preference);
    const auto& source = bean.signatureSettings.first()->preference;
    // Asserted, not just expected: if the image were already there, the rest of the test would
    // prove nothing about a late arrival.
    ASSERT_TRUE(early.preference->completeImage.isEmpty()) << "composed before the binding returned";
    // Waits with the event loop running, up to ten seconds, until both presets have their image.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& preset : bean.signatureSettings)
                if (preset->preference->completeImage.isEmpty()) return false;
            return true;
        },
        10000));
    EXPECT_EQ(early.preference->completeImage, source->completeImage);
    EXPECT_DOUBLE_EQ(early.preference->ratio, source->ratio);
    // A field made later has it as well; the other preset's image stays its own.
    EXPECT_EQ(bean.fieldInstance(SignType::pades).preference->completeImage, source->completeImage);
    // Compares the objects, not their contents: the field must not share its appearance with the
    // second preset.
    EXPECT_NE(bean.signatureSettings[1]->preference.get(), early.preference.get());
}

// A case's presets may each carry an image of up to a megabyte: the binding returns before any is decoded
// (the window's thread decodes none of them), each is decoded on the pool and composed. A composition asked
// for before that decodes the image itself, and the later decoding from the pool changes nothing.
TEST_F(SignerServiceTest, PresetImagesAreDecodedOffTheWindowsThread) {
    SignerBean& bean = SignerBean::instance();
    bean.givenName = "Giulia";
    bean.surname = "Verdi";
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    const QByteArray png = test::encodeImage(picture);
    Json document = settingsWith(Json::array({preference("p1"), preference("p2")}));
    // A preference names its picture by img.key, matched with the key of an entry in the images
    // list. Both entries hold the same bytes, so only imgKey tells which one a preset received.
    document["signatures"]["pades"]["preferences"][0]["img.key"] = "picture-1";
    document["signatures"]["pades"]["preferences"][1]["img.key"] = "picture-2";
    document["signatures"]["pades"]["images"] =
        Json::array({{{"key", "picture-1"}, {"base64", png.toBase64().toStdString()}},
                     {{"key", "picture-2"}, {"base64", png.toBase64().toStdString()}}});
    bind(document);
    ASSERT_EQ(bean.signatureSettings.size(), 2);
    process::SignaturePreference& first = *bean.signatureSettings[0]->preference;
    process::SignaturePreference& second = *bean.signatureSettings[1]->preference;
    EXPECT_TRUE(first.image.isEmpty()) << "decoded before the binding returned";
    EXPECT_TRUE(second.image.isEmpty()) << "decoded before the binding returned";

    // The second is needed at once: it is decoded now.
    const QByteArray composed = second.composeCompleteSignatureImage(process::SignatureLayout::LEFT);
    // The decoding meant here is that of the Base64 text: image ends up with exactly the PNG bytes
    // that were encoded above.
    EXPECT_EQ(second.image, png);
    EXPECT_EQ(second.imgKey, "picture-2");
    EXPECT_FALSE(QImage::fromData(composed).isNull());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !first.completeImage.isEmpty() && !second.completeImage.isEmpty(); }, 10000));
    EXPECT_EQ(first.image, png);
    EXPECT_EQ(first.imgKey, "picture-1");
    EXPECT_EQ(second.image, png);
    // Two lines for two presets: the composition asked for directly does not add a third.
    EXPECT_EQ(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK ").size(), 2);
    EXPECT_TRUE(lines.filter("SEVERE ").isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(SignerServiceTest, SettingsComeFromTheAccountElseFromTheBrandDefault) {
    SignerBean& bean = SignerBean::instance();
    bean.settingsB64 = base64Json(settingsWith(Json::array({preference("server-1")}), "en"));
    test::runTask(SignerService::instance().loadAndBindSettings());
    EXPECT_EQ(presetKeys(), QStringList({"server-1"}));
    EXPECT_EQ(bean.settings.language, LanguageTypes::english);
    // Nothing is written on success.
    EXPECT_TRUE(lines.filter("SRV.SIGNER.BIND.SETTINGS").isEmpty());

    for (const QString& text : {QString(), QStringLiteral("not base64!")}) {
        bean.settingsB64 = text;
        // Empties the presets left by the previous binding, so the keys found afterwards come from
        // this round.
        bean.resetSignatureSettings();
        test::runTask(SignerService::instance().loadAndBindSettings());
        EXPECT_FALSE(presetKeys().isEmpty());
        EXPECT_NE(presetKeys().first(), "server-1");
        EXPECT_EQ(bean.settings.language, LanguageTypes::italiano);
    }

    // An unusable server document reaches the caller.
    bean.settingsB64 = base64Json({{"lang", "en"}});
    EXPECT_THROW(test::runTask(SignerService::instance().loadAndBindSettings()), std::exception);
}

TEST_F(SignerServiceTest, SealAccountBindsOnlyItsCertificateAndSettings) {
    SignerBean& bean = SignerBean::instance();
    bean.surname = "Neri";
    bean.token.device = "OTPSMS";
    bean.settingsB64 = "actor";

    answerAccount({{"userId", ""}, {"settingsB64", "seal"}});
    EXPECT_FALSE(test::runTask(SignerService::instance().getSignerSeal("calvix", "seal-es")));
    // A false result leaves the actor's settings text in place.
    EXPECT_EQ(bean.settingsB64, "actor");
    answerAccount({}, false);
    EXPECT_FALSE(test::runTask(SignerService::instance().getSignerSeal("calvix", "seal-es")));

    // The surname and the device differ from the actor's on purpose: "Neri" and "OTPSMS" must
    // still be there after the seal's settings have replaced "actor".
    answerAccount({{"userId", "seal-es"},
                   {"surName", "Seal"},
                   {"settingsB64", "seal"},
                   {"token", {{"device", "AUTO"}}}});
    EXPECT_TRUE(test::runTask(SignerService::instance().getSignerSeal("calvix", "seal-es")));
    EXPECT_EQ(bean.settingsB64, "seal");
    EXPECT_EQ(bean.surname, "Neri");
    EXPECT_EQ(bean.token.device, "OTPSMS");
    // The seal's key travels as accountId, the last request being the one that succeeded.
    EXPECT_EQ(Json::parse(server.received.last().body.toStdString())["accountId"], "seal-es");
    EXPECT_FALSE(lines.filter("SRV.SIGNER.ACCOUNT.GET calvix|seal-es|FOUND: seal-es|MILLS:").isEmpty());
}

TEST_F(SignerServiceTest, DemoLoginPageAddress) {
    test::runTask(
        SignerService::instance().openSpidDemoLogin("https://idp.example.test/login", "R1", "S+/="));
    ASSERT_EQ(browser.opened.size(), 1);
    // Compared fully encoded so the escapes stay visible. In "S+/=" the plus becomes %2B, the
    // slash %2F and the equals sign %3D; a bare plus in a query is commonly read as a space.
    EXPECT_EQ(browser.opened[0].toString(QUrl::FullyEncoded),
              "https://idp.example.test/login?authrequest=R1&signature=S%2B%2F%3D");

    // Two schemes that are not web addresses, and a text with no scheme at all. None reaches the
    // browser, so the count stays at the one page opened above, and each leaves one log line.
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "login"})
        test::runTask(SignerService::instance().openSpidDemoLogin(address, "R", "S"));
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(lines.filter("Impossibile andare alla url di supporto").size(), 3);
}

}  // namespace
