// The process account and settings binding.
#include "process/services/bind_models.h"

#include "clients/transport/secret_masking.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/logging/logger.h"
#include "core/settings/global_settings.h"
#include "model/process_platform/account_info_response.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::process {

namespace {

const Logger& logger() {
    static const Logger logger(loggerName15(QStringLiteral("GlobalSettings s")));
    return logger;
}

QString joinProviderAuthId(const QString& provider, const QString& authid) {
    if (provider.isEmpty() && authid.isEmpty()) return QString();
    return provider + QStringLiteral(" : ") + authid;
}

// Composes the preset's appearance image. The signer bean's selection is a copy of a preset, made when the
// first field's properties are made, and every field made from it shares the copy's appearance: a copy
// made while this composition ran holds no image, so the fields would show an empty box and sign a
// signature without appearance. Such a copy takes the image once it is there, unless the presets were
// replaced meanwhile: the copy selected then belongs to the new presets.
QCoro::Task<> composePresetImage(std::shared_ptr<SignatureSettings> preset, QString imageKey,
                                 std::optional<QString> base64, TaskToken token) {
    auto call = preset->preference->initImage(imageKey, std::move(base64));
    co_await std::move(call);
    if (token.cancelled()) co_return;
    const std::shared_ptr<SignatureSettings>& selected = SignerBean::instance().signatureSelected.settings;
    if (!selected || selected == preset || selected->key != preset->key || !selected->preference) co_return;
    SignaturePreference& copy = *selected->preference;
    if (!copy.completeImage.isEmpty() || copy.layout != preset->preference->layout) co_return;
    copy.completeImage = preset->preference->completeImage;
    copy.ratio = preset->preference->ratio;
    VLOG_FINE(logger(), QStringLiteral("CREA.SIGNATURE.IMAGE.SELECTED ") + preset->key);
}

}  // namespace

void BindModels::bindGetAccount(SignerBean& signer, const AccountInfo& account) {
    const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
    signer.surname = account.surName;
    signer.providerAuthId = joinProviderAuthId(parameters.provider, parameters.authid);
    signer.givenName = account.givenName;
    signer.email = account.email;
    signer.mobile = account.mobileNumber;
    signer.certificate = account.certificate;
    signer.token = account.token;
    signer.perm = account.permissions;
    signer.settingsB64 = account.settingsB64;
}

QString BindModels::loggableProviderAuthId() {
    const EngagedParameters& parameters = AppEngine::instance().engagedParameters();
    return joinProviderAuthId(parameters.provider,
                              parameters.authid.isEmpty() ? QString() : QString::fromLatin1(kSecretMask));
}

void BindModels::bindActorSettings() {
    SignerBean& signer = SignerBean::instance();
    const GlobalSettings& document = GlobalSettings::instance();
    const auto code = [](LanguageTypes language) { return languageCode(language); };
    VLOG_FINE(logger(), QStringLiteral("BIND.ACTOR.SETTINGS..."));
    VLOG_FINE(logger(), QStringLiteral("BIND.ACTOR.SETTINGS... ") + code(signer.settings.language) +
                            QLatin1Char('|') + document.lang.value_or(QStringLiteral("null")));
    signer.settings.setLanguage(document.lang);
    VLOG_FINE(logger(), QStringLiteral("BIND.ACTOR.SETTINGS... ") + code(signer.settings.language));
    signer.signatureProviders = document.signatureProviders;
    if (!document.signatures || !document.signatures->pades)
        throw std::invalid_argument("settings document without PAdES section");
    const QList<SettingPadesPreference>& preferences = document.signatures->pades->preferences;
    if (preferences.isEmpty()) return;
    signer.resetSignatureSettings();
    for (const SettingPadesPreference& preference : preferences) {
        if (!preference.key) throw TarvosException(QStringLiteral("C010"), QStringLiteral("Key in null"));
        VLOG_FINE(logger(), QStringLiteral("CREA.SIGNATURE.SIGNER.NAME ") + *preference.key +
                                QStringLiteral(" | ") +
                                preference.signerName.value_or(QStringLiteral("null")) +
                                QStringLiteral(" | ") + loggableProviderAuthId() + QStringLiteral(" | ") +
                                signer.givenName + QLatin1Char(' ') + signer.surname + QStringLiteral(" | ") +
                                preference.text.value_or(QStringLiteral("null")));
        auto preset = SignatureSettings::fromPreference(preference, signer.givenName, signer.surname,
                                                        signer.providerAuthId);
        const QString imageKey = preference.imgKey.value_or(QString());
        // Composed in the background: the preset is usable at once, its image follows.
        launch(composePresetImage(preset, imageKey, document.padesImageByKey(imageKey),
                                  signer.presetTasks.token()),
               logger(), QStringLiteral("BIND.INIT.IMAGE"));
        signer.signatureSettings.append(preset);
        if (signer.signatureSettings.size() == 1) signer.defaultPresetKey = preset->key;
    }
}

void BindModels::bindSealAccount(SignerBean& signer, const AccountInfo& account) {
    signer.certificate = account.certificate;
    signer.settingsB64 = account.settingsB64;
}

}  // namespace velmora::process
