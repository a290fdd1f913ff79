// The standalone settings binding: from the settings document into the signer at login, and the
// signer's presets and layout back into the document.
#include "model/signer/standalone/bind_models.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <algorithm>

#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/standalone/tarvos_get_signer_response.h"
#include "model/signing_service/tarvos_exception.h"
#include "support/run_task.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

QString pngBase64(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

OrderedJson permissions(const char* tspPades, const char* tspCades) {
    OrderedJson json = OrderedJson::object();
    for (const char* key : Permissions::keys()) json[key] = "disable";
    json["tsp.xades"] = "disable";
    json["tsp.pades"] = tspPades;
    json["tsp.cades"] = tspCades;
    return json;
}

// A document with a minimal preset, a fully written one with an image, and one with a broken image.
OrderedJson sampleDocument() {
    OrderedJson doc = {{"lang", "it"},
                       {"support", "https://support.example"},
                       {"dash",
                        {{"dashmenu", {{{"key", "essential"}, {"active", true}}}},
                         {"omnimenu", {{{"key", "left"}, {"active", true}}, {{"key", "right"}}}}}}};
    doc["permissions"] = permissions("enable", "Enable");
    doc["signatures"] = {
        {"pades",
         {{"preferences",
           {{{"key", "min"}, {"reason.text", "Approvo"}, {"layout", "Left"}},
            {{"key", "full"},
             {"type", "personal"},
             {"desc", "Completa"},
             {"editable", true},
             {"reason", false},
             {"tsp", true},
             {"ltv", true},
             {"signer.name", "A. Bianchi"},
             {"reason.text", "Firma"},
             {"text", "%n %s"},
             {"date", "yyyy"},
             {"font.family", "Dancing"},
             {"font.size", 14},
             {"color.text", "4278190335"},
             {"color.grap", ""},
             {"scale", true},
             {"layout", "FULL"},
             {"img.key", "img-1"}},
            {{"key", "broken"}, {"reason.text", ""}, {"layout", "TOP"}, {"img.key", "img-2"}}}},
          {"images",
           {{{"key", "img-1"}, {"base64", pngBase64(200, 50).toStdString()}},
            {{"key", "img-2"}, {"base64", QByteArray("no image").toBase64().toStdString()}},
            {{"key", "orphan"}, {"base64", "QQ=="}}}}}}};
    return doc;
}

class BindModelsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        PlatformInformation::init();
        EnvironmentProperties::instance().recoveryPage = QStringLiteral("https://recovery.example");
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        signer().givenName = QStringLiteral("Anna");
        signer().surname = QStringLiteral("Bianchi");
    }
    static Signer& signer() { return Signer::instance(); }
    static SettingPades& documentPades() { return *GlobalSettings::instance().signatures->pades; }
    static const SettingPadesPreference& documentPreset(const char* key) {
        for (const auto& pref : documentPades().preferences)
            if (pref.key == QString::fromLatin1(key)) return pref;
        throw std::runtime_error("no preset");
    }
    static QStringList imageKeys() {
        QStringList keys;
        for (const auto& image : documentPades().images) keys << image.key.value_or("<none>");
        return keys;
    }

    void expectFailure(const OrderedJson& doc, const QString& code, const QString& message = QString()) {
        GlobalSettings::fromJson(doc);
        try {
            BindModels::bindSignerSettings();
            ADD_FAILURE() << "no failure for " << doc.dump();
        } catch (const TarvosException& e) {
            EXPECT_EQ(e.code(), code) << doc.dump();
            if (!message.isEmpty()) {
                EXPECT_EQ(e.message(), message);
            }
        }
    }
    QStringList lines;
};

TEST_F(BindModelsTest, LoginFillsSignerSettingsAndPresets) {
    GlobalSettings::fromJson(sampleDocument());
    SignerSettings::instance().setLanguage(QStringLiteral("en"));
    BindModels::bindSignerSettings();

    const auto& settings = SignerSettings::instance();
    // The signer's language is switched on, whatever the document's "lang" says.
    EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::english);
    EXPECT_EQ(settings.dashKey, "essential");
    EXPECT_EQ(settings.omniKey, "left");
    EXPECT_EQ(settings.supportUrl, "https://support.example");
    EXPECT_EQ(settings.recoveryUrl, "https://recovery.example");
    EXPECT_TRUE(settings.tspPades);
    EXPECT_FALSE(settings.tspCades);

    ASSERT_EQ(signer().signatureSettings.size(), 3);
    EXPECT_EQ(signer().lastPrefKey(), "min");

    const SignatureSettings& min = *signer().signatureSettings[0];
    const SignaturePreference& m = *min.preference;
    EXPECT_EQ(min.group, SettingsGroup::all);
    EXPECT_EQ(min.desc, "");
    EXPECT_FALSE(min.editable);
    EXPECT_TRUE(min.reason);
    EXPECT_FALSE(min.tsp || min.ltv || m.scale);
    EXPECT_EQ(m.layout, SignatureLayout::LEFT);
    EXPECT_EQ(m.signerName, "Anna Bianchi");
    EXPECT_EQ(m.textPattern, "Firmato da %n %s il %d");
    EXPECT_EQ(m.datePattern, "dd-MM-yyyy");
    EXPECT_EQ(m.fontFamily, "Nanum");
    EXPECT_EQ(m.fontSize, 12);
    EXPECT_EQ(m.reasonText, "Approvo");
    EXPECT_EQ(m.textColor, 0xFF1F1F1Fu);
    EXPECT_EQ(m.graphicColor, 0xFF1F1F1Fu);
    EXPECT_EQ(m.imgKey, "");
    // The appearances are composed on the pool: the binding returns before any is in place (the window
    // goes on), and they come as the event loop turns.
    EXPECT_TRUE(m.completeImage.isEmpty());
    const SignaturePreference& f = *signer().signatureSettings[1]->preference;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !m.completeImage.isEmpty() && !f.completeImage.isEmpty() &&
                   lines.filter("SEVERE ").size() >= 2;
        },
        10000));
    // The appearance is composed from the signer name; the ratio is the composed picture's.
    const QImage composed = QImage::fromData(m.completeImage);
    ASSERT_FALSE(composed.isNull());
    EXPECT_DOUBLE_EQ(m.ratio, double(composed.height()) / composed.width());

    const SignatureSettings& full = *signer().signatureSettings[1];
    EXPECT_EQ(full.group, SettingsGroup::personal);
    EXPECT_EQ(full.desc, "Completa");
    EXPECT_TRUE(full.editable && full.tsp && full.ltv && f.scale);
    EXPECT_FALSE(full.reason);
    EXPECT_EQ(f.signerName, "A. Bianchi");
    EXPECT_EQ(f.name, "Anna");
    EXPECT_EQ(f.fontFamily, "Dancing");
    EXPECT_EQ(f.fontSize, 14);
    EXPECT_EQ(f.textColor, 0xFF0000FFu);
    EXPECT_EQ(f.graphicColor, 0xFF1F1F1Fu);
    EXPECT_EQ(f.imgKey, "img-1");
    EXPECT_EQ(f.uploadedImage.toBase64(), pngBase64(200, 50).toLatin1());
    EXPECT_EQ(f.completeImage, f.uploadedImage);  // FULL: the image itself
    EXPECT_DOUBLE_EQ(f.ratio, 0.25);

    // An image that cannot be decoded leaves the provisional ratio of the layout.
    const SignaturePreference& b = *signer().signatureSettings[2]->preference;
    EXPECT_EQ(b.layout, SignatureLayout::TOP);
    EXPECT_DOUBLE_EQ(b.ratio, 1.0 / 6.0);
    EXPECT_EQ(lines.filter("SEVERE ").size(), 2);  // composition and ratio
}

TEST_F(BindModelsTest, AccountAnswerFillsTheSigner) {
    signer().userid = QStringLiteral("typed-id");
    const auto answer = TarvosGetSignerResponse::fromJson({{"success", true},
                                                           {"userId", "server-id"},
                                                           {"organization", "ACME"},
                                                           {"surName", "Rossi"},
                                                           {"givenName", "Mario"},
                                                           {"email", "mario@example.org"},
                                                           {"token",
                                                            {{"presence", "y"},
                                                             {"type", "online"},
                                                             {"label", "l"},
                                                             {"id", "t1"},
                                                             {"device", "AUTO"},
                                                             {"description", ""}}},
                                                           {"permissions", {{"signMax", "10"}}}});
    BindModels::bindGetSigner(signer(), answer);
    EXPECT_EQ(signer().userid, "typed-id");
    EXPECT_EQ(signer().organization, "ACME");
    EXPECT_EQ(signer().surname, "Rossi");
    EXPECT_EQ(signer().givenName, "Mario");
    EXPECT_EQ(signer().email, "mario@example.org");
    EXPECT_EQ(signer().token.id, "t1");
    EXPECT_TRUE(signer().token.isStatic());
    EXPECT_EQ(signer().perm.signMax, "10");
    EXPECT_EQ(signer().perm.tsaMax, "100");
    EXPECT_TRUE(signer().certificate.certificates.empty());
}

TEST_F(BindModelsTest, BrandDefaultDocumentBinds) {
    GlobalSettings::fromJson(test::runTask(GlobalSettings::parserJsonFromAssets()));
    BindModels::bindSignerSettings();
    EXPECT_EQ(signer().signatureSettings.size(), 3);
    EXPECT_EQ(SignerSettings::instance().omniKey, "onlyright");
    EXPECT_EQ(SignerSettings::instance().dashKey, "hidden");
    EXPECT_TRUE(lines.filter("SEVERE ").isEmpty());
}

TEST_F(BindModelsTest, LoginFailuresCarryTheirCodes) {
    OrderedJson noKey = sampleDocument();
    noKey["signatures"]["pades"]["preferences"][1].erase("key");
    expectFailure(noKey, "C.PAD.PREF", "Pades Key Preference in null");
    EXPECT_EQ(signer().signatureSettings.size(), 1);  // presets before the failure stay

    signer().signatureSettings.clear();
    OrderedJson badColour = sampleDocument();
    badColour["signatures"]["pades"]["preferences"][0]["color.text"] = "abc";
    expectFailure(badColour, "C.BIND.SETT", "not an integer: abc");

    OrderedJson noReason = sampleDocument();
    noReason["signatures"]["pades"]["preferences"][0].erase("reason.text");
    expectFailure(noReason, "C.BIND.SETT");

    OrderedJson noPades = sampleDocument();
    noPades["signatures"].erase("pades");
    expectFailure(noPades, "C.BIND.SETT");
    expectFailure({{"lang", "it"}}, "C.BIND.SETT");
}

TEST_F(BindModelsTest, SavedPresetsGoBackIntoTheDocument) {
    OrderedJson doc = sampleDocument();
    doc["signatures"]["pades"]["preferences"].push_back({{"key", "twin"}, {"reason.text", ""}});
    GlobalSettings::fromJson(doc);
    BindModels::bindSignerSettings();
    // The binding decodes the presets' images on the pool; the edits below change what a reader sees.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(signer().signatureSettings.begin(), signer().signatureSettings.end(),
                                [](const auto& preset) { return preset->preference->imagePending(); });
        },
        10000));

    // The user edits "min" in the editor: a new image, a new layout and colour.
    signer().setSelectedPreview(QStringLiteral("min"));
    auto& working = *signer().selected.workingCopy;
    working.reason = false;
    working.preference->layout = SignatureLayout::RIGHT;
    working.preference->textColor = 0xFF123456;
    working.preference->fontSize = 16;
    working.preference->uploadedImage = QByteArray::fromBase64(pngBase64(10, 10).toLatin1());
    working.preference->imgKey = QStringLiteral("new-key");
    // "full" lost its image; "twin" shares the new key without a document image.
    signer().signatureSettings[1]->preference->uploadedImage.clear();
    signer().signatureSettings[3]->preference->uploadedImage = QByteArray("twin bytes");
    signer().signatureSettings[3]->preference->imgKey = QStringLiteral("new-key");

    lines.clear();
    BindModels::bindSetSigner();

    const auto& min = documentPreset("min");
    EXPECT_EQ(min.reason, false);
    EXPECT_EQ(min.layout, QString("RIGHT"));
    EXPECT_EQ(min.fontSize, 16);
    EXPECT_EQ(min.colorText, QString::number(0xFF123456u));
    EXPECT_EQ(min.colorGrap, QString("4280229663"));
    EXPECT_EQ(min.imgKey, QString("new-key"));
    EXPECT_EQ(min.text, QString("Firmato da %n %s il %d"));
    EXPECT_EQ(documentPreset("full").imgKey, QString(""));
    // An image that could not be drawn is still the preset's own and stays.
    EXPECT_EQ(documentPreset("broken").imgKey, QString("img-2"));

    // Images no preset names are gone; the new key was queued once per preset that carries it.
    EXPECT_EQ(imageKeys(), (QStringList{"img-2", "new-key", "new-key"}));
    EXPECT_EQ(documentPades().images[1].base64, pngBase64(10, 10));
    EXPECT_EQ(documentPades().images[2].base64, QString::fromLatin1(QByteArray("twin bytes").toBase64()));

    EXPECT_EQ(lines.filter("GlobalSettings : SIGN.SETTINGS.SETTING: min|SELECTED SEL:new-key|||FOUND|MILLS:")
                  .size(),
              1);
    EXPECT_EQ(lines.filter("SIGN.SETTINGS.SETTING: full|SELECTED SEL:|img-1||FOUND|MILLS:").size(), 1);

    // A second save finds the image and writes it in place.
    BindModels::bindSetSigner();
    EXPECT_EQ(imageKeys(), (QStringList{"img-2", "new-key", "new-key"}));

    // The document goes back to the service with the preset keys in order.
    const OrderedJson out = GlobalSettings::instance().toJson();
    EXPECT_EQ(out["signatures"]["pades"]["preferences"][0]["color.grap"], "4280229663");
}

// The presets' images are decoded off the window's thread after the login binds them: until then the
// preset has its image all the same (under its key, in a copy too), a save writes the document's images
// back as they were, and whoever needs the picture has it decoded on the pool, never on the window's thread.
TEST_F(BindModelsTest, AnImageStillBeingDecodedIsTakenByWhoeverNeedsIt) {
    const OrderedJson doc = sampleDocument();
    GlobalSettings::fromJson(doc);
    BindModels::bindSignerSettings();
    const auto full = signer().getSignatureSettingsByPrefKey(QStringLiteral("full"));
    ASSERT_TRUE(full->preference->uploadedImage.isEmpty());  // on its way
    EXPECT_TRUE(full->preference->imagePending());
    EXPECT_FALSE(full->isImageEmpty());
    EXPECT_EQ(full->preference->imgKey, QString("img-1"));
    // A save at once writes the document's images back as they were.
    BindModels::bindSetSigner();
    EXPECT_EQ(documentPreset("full").imgKey, QString("img-1"));
    EXPECT_EQ(documentPades().images[0].base64, pngBase64(200, 50));
    // A copy for the editor carries it still waiting, and takes it decoded on the pool.
    GlobalSettings::fromJson(doc);
    signer().signatureSettings.clear();
    BindModels::bindSignerSettings();
    const auto bound = signer().getSignatureSettingsByPrefKey(QStringLiteral("full"));
    const auto copy = bound->clone();
    EXPECT_TRUE(copy->preference->imagePending() || !copy->preference->uploadedImage.isEmpty());
    test::runTask(copy->preference->takePendingImage());
    EXPECT_EQ(copy->preference->uploadedImage.toBase64(), pngBase64(200, 50).toLatin1());
    // The picture of a field is composed on the pool when it is asked for before the login's is there.
    EXPECT_FALSE(test::runTask(bound->preference->composedImage()).isEmpty());
    EXPECT_EQ(bound->preference->appearanceImage(), bound->preference->uploadedImage);  // FULL
}

TEST_F(BindModelsTest, LayoutAndLanguageGoBackIntoTheDocument) {
    GlobalSettings::fromJson(sampleDocument());
    auto& settings = SignerSettings::instance();
    settings.omniKey = QStringLiteral("right");
    settings.selectedLanguage = LanguageTypes::english;
    BindModels::bindSignerLayout();
    EXPECT_EQ(GlobalSettings::instance().omniKeySelected(), "right");
    EXPECT_EQ(GlobalSettings::instance().lang, QString("en"));

    settings.omniKey = QStringLiteral("nowhere");
    settings.selectedLanguage = LanguageTypes::italiano;
    BindModels::bindSignerLayout();
    EXPECT_EQ(GlobalSettings::instance().omniKeySelected(), "onlyright");
    EXPECT_EQ(GlobalSettings::instance().lang, QString("it"));
}

}  // namespace
