// The process signing singleton.
#include "model/signer/process/signer_bean.h"

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/brand/assets.h"
#include "core/settings/global_settings.h"
#include "model/process_case/signing_conf_visible.h"

namespace velmora::process {

namespace {

// Holds the state of one signing request in a single shared object and answers questions about it:
// whether the typed credentials are complete, where to return the caller, and which appearance
// preset a field takes. A typed code is tied to the request number kept by the session, and the
// readiness checks go through that tie. Preset lookups fall from the requested key to the default
// one, then to the first in the list, and finally to a preset built from the brand's default
// document and cached by the signer's names.
const Logger& logger() {
    static const Logger logger(QStringLiteral("SignerBean     "));
    return logger;
}

// The first PAdES preference of the brand's default settings document and that document's image for
// its key; none when the asset is missing or holds no preference.
std::optional<std::pair<SettingPadesPreference, std::optional<QString>>> defaultPreference() {
    // Reading and parsing can throw; the error is logged and turned into an empty result, so the
    // caller goes on to the plain defaults.
    try {
        const OrderedJson document = GlobalSettings::defaultDocument();
        const OrderedJson* signatures = json::optObject(document, "signatures");
        if (!signatures) return std::nullopt;
        const SettingSignatures parsed = SettingSignatures::fromJson(*signatures);
        if (!parsed.pades || parsed.pades->preferences.isEmpty()) return std::nullopt;
        const SettingPadesPreference& first = parsed.pades->preferences.first();
        std::optional<QString> image;
        // Without an image key nothing matches and the image stays empty; with duplicate keys the
        // first image wins.
        for (const SettingPadesImage& candidate : parsed.pades->images)
            if (first.imgKey && candidate.key == first.imgKey) {
                image = candidate.base64;
                break;
            }
        return std::make_pair(first, image);
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("DEFAULT.PRESET.ERROR: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

}  // namespace

SignerBean& SignerBean::instance() {
    static SignerBean bean;
    return bean;
}

void SignerBean::resetForTests() {
    // Assigning into the static object keeps references from instance() valid. ProcessBean is a
    // separate singleton and needs its own reset.
    instance() = SignerBean();
    ProcessBean::instance().reset();
}

void SignerBean::typeOtp(const QString& text) {
    // This must run before the new text is stored, because it tests the old one. If typing starts
    // under request 3 and request 4 begins with the text still there, further characters keep the
    // 3 and otpToSend gives an empty string; only emptying the field binds it to 4.
    if (submission.otp.isEmpty() || text.isEmpty()) submission.otpRequest = session.otpRequest();
    submission.otp = text;
}

QString SignerBean::otpToSend() const {
    return submission.otpRequest == session.otpRequest() ? submission.otp : QString();
}

bool SignerBean::completionAsksCode() const {
    const ProviderType type = processConf.signerProvider.type;
    if (type == ProviderType::qes) return true;
    if (type == ProviderType::none) return false;
    // Every level of the electronic family consults the electronic signing rule.
    const QString rule = processConf.authRulesEssign();
    return rule == QLatin1String("OTPSMS") || rule == QLatin1String("OTPEMAIL");
}

bool SignerBean::completionAsksPassword() const {
    return processConf.signerProvider.type == ProviderType::qes && !processToken.usesSignatureToken();
}

// The names are matched exactly, so an empty or unlisted device gets the last set of rules.
OneTimeCodeRules SignerBean::codeRules(const QString& device) {
    if (device == QLatin1String("AUTOTEMP")) return {30, false};
    if (device == QLatin1String("EXTERNALONESPAN")) return {10, true};
    return {6, true};
}

bool SignerBean::completionCodeReady() const {
    // The check uses otpToSend, not the raw text, so a complete code typed for an earlier request
    // is judged as empty.
    return !completionAsksCode() || codeRules(token.device).isComplete(otpToSend());
}

bool SignerBean::completionCredentialsReady() const {
    return completionCodeReady() && (!completionAsksPassword() || !submission.password.isEmpty());
}

void SignerBean::setBrandConf(const BrandConf& conf) {
    brandConf = conf;
    settings.setLanguage(conf.lang);
    SigningConfVisible::instance().leftCollapsed = conf.collapsedLeft();
}

bool SignerBean::isProcessTokenValid() {
    // The first failing check decides errorCode. Success leaves an earlier errorCode in place, so
    // callers must go by the returned value.
    if (!processToken.isValid()) {
        errorCode = processToken.errorCode();
        return false;
    }
    if (processToken.redirectUriSuccess().isEmpty() && brandConf.redirectUriSuccess().isEmpty()) {
        errorCode = QStringLiteral("URI.SUCCESS.EMPTY");
        return false;
    }
    if (processToken.redirectUriError().isEmpty() && brandConf.redirectUriFailed().isEmpty()) {
        errorCode = QStringLiteral("URI.FAILED.EMPTY");
        return false;
    }
    return true;
}

QString SignerBean::successAddress() const {
    if (const QString token = processToken.redirectUriSuccess(); !token.isEmpty()) return token;
    return brandConf.redirectUriSuccess();
}

QString SignerBean::failureAddress() const {
    if (const QString token = processToken.redirectUriError(); !token.isEmpty()) return token;
    if (const QString brand = brandConf.redirectUriFailed(); !brand.isEmpty()) return brand;
    const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
    return parameters.redirectDefaulted ? QString() : parameters.redirectUri().trimmed();
}

FieldProperties SignerBean::fieldInstance(SignType signType) {
    // An EMPTY layout marks that no preset has been selected yet. The restore has to come before
    // the reference below is taken, so that the options are read from the restored preset.
    if (signatureSelected.settings->preference->layout == SignatureLayout::EMPTY) setRestorePreview();
    const SignatureSettings& preset = *signatureSelected.settings;
    FieldProperties properties;
    properties.key = preset.key;
    if (signType == SignType::pades) {
        properties.tsp = preset.tsp;
        properties.ltv = preset.ltv;
    } else if (signType == SignType::p7m) {
        properties.cadesType = CadesTypeList::matrioska;
    }
    properties.scale = preset.preference->scale;
    properties.preference = preset.preference;
    return properties;
}

FieldProperties SignerBean::fieldChange(const QString& presetKey) {
    // The lookup ends in a built preset, so an unknown key still yields options. Time stamp and
    // long-term validation are copied here whatever the field's type.
    const std::shared_ptr<SignatureSettings> preset = getSignatureSettingsByPrefKey(presetKey);
    FieldProperties properties;
    properties.key = preset->key;
    properties.tsp = preset->tsp;
    properties.ltv = preset->ltv;
    properties.scale = preset->preference->scale;
    properties.preference = preset->preference;
    return properties;
}

void SignerBean::setRestorePreview() {
    signatureSelected.set(*getSignatureSettingsByPrefKey(QString()));
}

// The caller shares the listed object itself, not a copy, so a change made through the result
// shows wherever that preset is used. The list must not hold null pointers.
std::shared_ptr<SignatureSettings> SignerBean::getSignatureSettingsByPrefKey(const QString& key) {
    for (const auto& preset : signatureSettings)
        if (preset->key == key) return preset;
    for (const auto& preset : signatureSettings)
        if (preset->key == defaultPresetKey) return preset;
    if (!signatureSettings.isEmpty()) return signatureSettings.first();
    return defaultDocumentPreset();
}

std::shared_ptr<SignatureSettings> SignerBean::defaultDocumentPreset() {
    // The line breaks keep the parts apart: "A B" with "C" and "A" with "B C" would otherwise give
    // the same text and reuse a preset bearing the wrong split of names.
    const QString builtFor = givenName + QLatin1Char('\n') + surname + QLatin1Char('\n') + providerAuthId;
    if (_fallbackPreset && _fallbackFor == builtFor) return _fallbackPreset;
    std::shared_ptr<SignatureSettings> preset;
    QString imageKey;
    std::optional<QString> image;
    if (const auto found = defaultPreference()) {
        try {
            // If this throws, the image key and image are still unset, so the plain preset built
            // below does not receive an image meant for another.
            preset = SignatureSettings::fromPreference(found->first, givenName, surname, providerAuthId);
            imageKey = found->first.imgKey.value_or(QString());
            image = found->second;
        } catch (const std::exception& e) {
            logger().severe(QStringLiteral("DEFAULT.PRESET.ERROR: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!preset) {
        // Without a usable default document: the binding's defaults alone.
        preset =
            SignatureSettings::fromPreference(SettingPadesPreference{}, givenName, surname, providerAuthId);
    }
    // Composed once here, not per field.
    preset->preference->initImageNow(imageKey, image);
    // The plain preset is cached too, so a default document that could not be used is not read
    // again until the names or the provider text change.
    _fallbackPreset = preset;
    _fallbackFor = builtFor;
    return preset;
}

}  // namespace velmora::process
