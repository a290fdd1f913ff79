// The standalone settings binding.
#include "model/signer/standalone/bind_models.h"

#include <QList>
#include <algorithm>
#include <stdexcept>

#include "core/bloc/launch.h"
#include "core/brand/assets.h"
#include "core/localization/locale_service.h"
#include "core/logging/trace_event.h"
#include "core/settings/global_settings.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/standalone/tarvos_get_signer_response.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::standalone {

namespace {

// Carries values between the settings document and the signer singletons, in both directions. At
// login bindGetSigner must come before bindSignerSettings, because each preset is built with the
// signer's given name and surname. bindSignerSettings appends to the preset list, so the list has
// to be emptied beforehand. On the way back, bindSetSigner finds document presets by key and then
// tidies the image list, while bindSignerLayout writes the omni key and the language. Both change
// the document in memory only; sending it is left to the caller.
const QString kDefaultText = QStringLiteral("Firmato da %n %s il %d");
const QString kDefaultDate = QStringLiteral("dd-MM-yyyy");
const QString kDefaultFont = QStringLiteral("Nanum");

// Builds one working preset from a document entry. Most absent values get a default, but a missing
// key or reason text stops the binding. The two raise different exceptions: bindSignerSettings
// passes the first on unchanged and wraps the second as "C.BIND.SETT".
std::shared_ptr<SignatureSettings> bindPreset(const SettingPadesPreference& pref, const Signer& signer) {
    auto preset = std::make_shared<SignatureSettings>();
    SignaturePreference& p = *preset->preference;
    if (!pref.key)
        throw TarvosException(QStringLiteral("C.PAD.PREF"), QStringLiteral("Pades Key Preference in null"));
    preset->key = *pref.key;
    preset->setGroup(pref.type);
    preset->desc = pref.desc.value_or(QString());
    preset->editable = pref.editable.value_or(false);
    // The one flag that is on when the document says nothing; the others default to off.
    preset->reason = pref.reason.value_or(true);
    preset->tsp = pref.tsp.value_or(false);
    preset->ltv = pref.ltv.value_or(false);
    p.setLayout(pref.layout);
    p.scale = pref.scale.value_or(false);
    p.setSignerName(pref.signerName, signer.givenName, signer.surname);
    // The default replaces only an absent value: a text stored as empty stays empty. The date
    // pattern and font family below follow the same rule.
    p.textPattern = pref.text.value_or(kDefaultText);
    if (!pref.reasonText)
        throw std::invalid_argument("preset \"" + preset->key.toStdString() + "\" has no reason text");
    p.reasonText = *pref.reasonText;
    p.datePattern = pref.date.value_or(kDefaultDate);
    p.fontFamily = pref.fontFamily.value_or(kDefaultFont);
    p.fontSize = pref.fontSize.value_or(12);
    p.setColor(pref.colorText, pref.colorGrap);
    return preset;
}

// The document keeps a colour as the decimal form of its 32-bit ARGB value: opaque black,
// 0xFF000000, is written as "4278190080".
QString colorText(QRgb color) {
    return QString::number(color);
}

}  // namespace

// An absent text is written as empty instead of being skipped, so no name or e-mail of an earlier
// account remains in the signer.
void BindModels::bindGetSigner(Signer& signer, const TarvosGetSignerResponse& answer) {
    signer.organization = answer.organization.value_or(QString());
    signer.surname = answer.surName.value_or(QString());
    signer.givenName = answer.givenName.value_or(QString());
    signer.email = answer.email.value_or(QString());
    signer.certificate = answer.certificate;
    signer.token = answer.token;
    signer.perm = answer.permissions;
}

// Runs step by step with no rollback: when the help addresses are missing, for example, the
// language change has already been launched and both layout keys are set by the time the exception
// leaves.
void BindModels::bindSignerSettings() {
    Signer& signer = Signer::instance();
    SignerSettings& settings = SignerSettings::instance();
    const GlobalSettings& document = GlobalSettings::instance();
    try {
        // The signer's own language, not the document's "lang".
        launch(LocaleService::instance().change(settings.selectedLanguage), GlobalSettings::logger(),
               QStringLiteral("BIND.LOCALE.CHANGE"));
        settings.dashKey = document.dashKeySelected();
        settings.omniKey = document.omniKeySelected();
        if (!document.support || !document.recovery)
            throw std::invalid_argument("settings document without help addresses");
        settings.supportUrl = *document.support;
        settings.recoveryUrl = *document.recovery;
        // Without a permissions block the three time-stamp switches keep the values they had.
        if (document.permissions) {
            settings.setTspPades(document.permissions->value(QStringLiteral("tsp.pades")));
            settings.setTspCades(document.permissions->value(QStringLiteral("tsp.cades")));
            settings.setSignAdvTsp(document.permissions->value(QStringLiteral("sign.advanced.tsp")));
        }
        if (!document.signatures || !document.signatures->pades)
            throw std::invalid_argument("settings document without PAdES presets");
        for (const SettingPadesPreference& pref : document.signatures->pades->preferences) {
            auto preset = bindPreset(pref, signer);
            std::optional<QString> base64;
            if (pref.imgKey) base64 = document.padesImageByKey(*pref.imgKey);
            // Composed in the background; a failure leaves the preset with its signer-name image.
            launch(preset->preference->initImage(pref.imgKey.value_or(QString()), base64),
                   GlobalSettings::logger(), QStringLiteral("BIND.INIT.IMAGE"));
            signer.signatureSettings.append(preset);
            // The size is 1 only just after the first append to an empty list, so the first preset
            // of the document becomes the last used one and later presets leave that key alone.
            if (signer.signatureSettings.size() == 1) signer.setLastPrefKey(preset->key);
        }
    } catch (const TarvosException&) {
        // Keeps the code raised by bindPreset, "C.PAD.PREF"; the next handler gives other failures
        // their common code.
        throw;
    } catch (const std::exception& e) {
        throw TarvosException(QStringLiteral("C.BIND.SETT"), QString::fromUtf8(e.what()));
    }
}

// Needs a document with PAdES presets and throws before changing anything otherwise. Document
// presets whose key is not in the signer's list stay as they are, and no preset is added.
// Description, group and the editable flag are not written back.
void BindModels::bindSetSigner() {
    Signer& signer = Signer::instance();
    GlobalSettings& document = GlobalSettings::instance();
    if (!document.signatures || !document.signatures->pades)
        throw std::invalid_argument("settings document without PAdES presets");
    SettingPades& pades = *document.signatures->pades;
    // Images new to the document wait here, so that the search for held images and the removal
    // below work on the document's own list alone.
    QList<SettingPadesImage> queued;

    for (const auto& listed : signer.signatureSettings) {
        TraceEvent trace(QStringLiteral("SIGN.SETTINGS.SETTING: ") + listed->key);
        const bool chosen = listed->key == signer.selectedPrefKey;
        // The edits of the chosen preset exist only in the working copy; the listed one still has
        // the values from before them.
        const SignatureSettings& preset = chosen ? *signer.selected.workingCopy : *listed;
        const SignaturePreference& p = *preset.preference;
        if (chosen)
            trace.append("|SELECTED SEL:" + p.imgKey + "|" + listed->preference->imgKey + "|");
        else
            trace.append("|SELECTED SEL:|" + p.imgKey + "|");
        // A preset whose image was removed names no image any more; one still being decoded since the
        // login keeps the document's.
        const bool hasImage = !p.uploadedImage.isEmpty() || p.imagePending();
        // An empty key written to the document preset also releases its old image, which the
        // removal below then drops unless another preset names it.
        const QString imgKey = hasImage ? p.imgKey : QString();

        for (SettingPadesPreference& pref : pades.preferences) {
            if (pref.key != listed->key) continue;
            trace.append("|FOUND");
            pref.reason = preset.reason;
            pref.ltv = preset.ltv;
            pref.tsp = preset.tsp;
            pref.layout = signatureLayoutName(p.layout);
            pref.scale = p.scale;
            pref.signerName = p.signerName;
            pref.text = p.textPattern;
            pref.reasonText = p.reasonText;
            pref.date = p.datePattern;
            pref.fontFamily = p.fontFamily;
            pref.fontSize = p.fontSize;
            pref.colorGrap = colorText(p.graphicColor);
            pref.colorText = colorText(p.textColor);
            pref.imgKey = imgKey;
        }
        if (!imgKey.isEmpty()) {
            // The image read from the account stays as the account holds it unless the person saves this
            // preset: only the preset saved writes its image, as the editor made it (reduced to what a
            // stamp shows). An image the document does not hold under its key yet (given a new key by an
            // earlier save) is written as the preset holds it.
            const bool held =
                std::any_of(pades.images.cbegin(), pades.images.cend(),
                            [&imgKey](const SettingPadesImage& image) { return image.key == imgKey; });
            if (chosen || !held) {
                // With a key present, an empty upload means that the image is still being decoded,
                // so its pending text is written; encoding the empty bytes would wipe the picture.
                const QString base64 = p.uploadedImage.isEmpty()
                                           ? p.pendingImageText()
                                           : QString::fromLatin1(p.uploadedImage.toBase64());
                if (held) {
                    for (SettingPadesImage& image : pades.images)
                        if (image.key == imgKey) image.base64 = base64;
                } else {
                    queued.append(SettingPadesImage{imgKey, base64});
                }
            }
        }
        trace.traceCall(GlobalSettings::logger());
    }

    // Has to follow the loop, once the presets carry their new image keys. An image shared by two
    // presets stays when one of them gives it up and goes when both do.
    pades.images.removeIf([&pades](const SettingPadesImage& image) {
        for (const auto& pref : pades.preferences)
            if (pref.imgKey == image.key) return false;
        return true;
    });
    pades.images.append(queued);
}

// Follows the same path as a preset of the user's document, but reads the image from the default
// settings themselves, since the user's document may not hold it. A failure in the steps inside
// the try falls through to the blank preset at the end.
std::shared_ptr<SignatureSettings> BindModels::bindDefaultPreset(const Signer& signer) {
    try {
        const OrderedJson json = GlobalSettings::defaultDocument();
        const OrderedJson* signatures = json::member(json, "signatures");
        if (!signatures) throw std::invalid_argument("default settings without presets");
        const SettingSignatures presets = SettingSignatures::fromJson(*signatures);
        if (!presets.pades || presets.pades->preferences.isEmpty())
            throw std::invalid_argument("default settings without PAdES presets");
        const SettingPadesPreference& pref = presets.pades->preferences.first();
        auto preset = bindPreset(pref, signer);
        std::optional<QString> base64;
        // The loop runs to the end, so if an image key occurs twice the later image is used.
        for (const SettingPadesImage& image : presets.pades->images)
            if (pref.imgKey && image.key == pref.imgKey) base64 = image.base64;
        launch(preset->preference->initImage(pref.imgKey.value_or(QString()), base64),
               GlobalSettings::logger(), QStringLiteral("BIND.DEFAULT.IMAGE"));
        return preset;
    } catch (const std::exception& e) {
        GlobalSettings::logger().severe(QStringLiteral("BIND.DEFAULT.PRESET: ") +
                                        QString::fromUtf8(e.what()));
    }
    auto blank = std::make_shared<SignatureSettings>();
    blank->preference->setLayout(std::nullopt);
    return blank;
}

// Leaves presets and images alone, so a layout or language write does not carry unsaved preset
// edits into the document. A language other than English is stored as "it".
void BindModels::bindSignerLayout() {
    const SignerSettings& settings = SignerSettings::instance();
    GlobalSettings& document = GlobalSettings::instance();
    document.setOmniKeySelected(settings.omniKey);
    document.lang =
        settings.selectedLanguage == LanguageTypes::english ? QStringLiteral("en") : QStringLiteral("it");
}

}  // namespace velmora::standalone
