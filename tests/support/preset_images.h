// Presets as a service may offer them to the standalone signer: more of them than the brand's document
// has, each with an image at the preset editor's limit.
#pragma once

#include <QString>

#include "core/settings/global_settings.h"
#include "core/settings/settings_limits.h"
#include "model/signer/standalone/signer.h"
#include "support/image_ink.h"

namespace velmora::test {

// The signer's presets and the settings document's preferences grow to `presets` (copies of the first,
// keyed "extra-<n>"); then every preset gets its own PNG of exactly the editor's limit (noise from `seed`
// on). The settings document must hold PAdES presets.
inline void offerPresetsWithImagesAtTheLimit(qsizetype presets, quint32 seed = 1) {
    standalone::Signer& signer = standalone::Signer::instance();
    QList<SettingPadesPreference>& preferences = GlobalSettings::instance().signatures->pades->preferences;
    while (signer.signatureSettings.size() < presets) {
        auto preset = signer.signatureSettings.front()->clone();
        preset->key = QStringLiteral("extra-") + QString::number(signer.signatureSettings.size());
        SettingPadesPreference preference = preferences.front();
        preference.key = preset->key;
        preferences.append(preference);
        signer.signatureSettings.append(preset);
    }
    for (const auto& preset : signer.signatureSettings) {
        preset->preference->uploadedImage = pngOfExactly(SettingsLimits::kMaxImageBytes, ++seed);
        preset->preference->imgKey = QStringLiteral("image-") + preset->key;
    }
}

}  // namespace velmora::test
