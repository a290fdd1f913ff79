// One process signature preset.
#include "model/presets/process/signature_settings.h"

#include "core/settings/setting_signatures.h"

namespace velmora::process {

// Makes process presets in two ways: fromPreference fills a new one from a settings document's
// preference, and clone copies an existing one, for instance when a preset is selected. Both start
// from a default SignatureSettings and set its fields one by one, so a field added to the class
// keeps its initial value in the results unless it is set in both.
std::shared_ptr<SignatureSettings> SignatureSettings::clone() const {
    auto copy = std::make_shared<SignatureSettings>();
    copy->key = key;
    copy->group = group;
    copy->desc = desc;
    copy->editable = editable;
    copy->reason = reason;
    copy->tsp = tsp;
    copy->ltv = ltv;
    // QByteArray copies share their data; the arrays are only ever replaced, never changed in place.
    copy->preference = std::make_shared<SignaturePreference>(*preference);
    return copy;
}

std::shared_ptr<SignatureSettings> SignatureSettings::fromPreference(const SettingPadesPreference& source,
                                                                     const QString& givenName,
                                                                     const QString& surname,
                                                                     const QString& reasonOverride) {
    auto preset = std::make_shared<SignatureSettings>();
    preset->key = source.key.value_or(QString());
    preset->setGroup(source.type);
    preset->desc = source.desc.value_or(QString());
    // The fallbacks for editable and reason are the opposite of the members' initial values: a
    // preference without them gives false and true.
    preset->editable = source.editable.value_or(false);
    preset->reason = source.reason.value_or(true);
    preset->tsp = source.tsp.value_or(false);
    preset->ltv = source.ltv.value_or(false);
    SignaturePreference& appearance = *preset->preference;
    // Also sets a provisional ratio, such as 1/6 for "TOP", which stands until an image is
    // composed.
    appearance.setLayout(source.layout);
    appearance.scale = source.scale.value_or(false);
    appearance.setSignerName(givenName, surname);
    appearance.text = source.text.value_or(QStringLiteral("Firmato da %n %s il %d"));
    appearance.reasonText = reasonOverride.isEmpty() ? source.reasonText.value_or(QString()) : reasonOverride;
    appearance.dateFormat =
        source.date.value_or(QString::fromLatin1(SignaturePreference::kDefaultDateFormat));
    appearance.fontFamily = source.fontFamily.value_or(QStringLiteral("Nanum"));
    appearance.fontSize = source.fontSize.value_or(12);
    // Both colours are parsed before either is stored, and a bad text throws out of this function,
    // so no half-filled preset reaches the caller. "-1" gives 0xFFFFFFFF.
    appearance.setColor(source.colorText, source.colorGrap);
    return preset;
}

}  // namespace velmora::process
