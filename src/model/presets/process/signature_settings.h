// One process signature preset: its identity in the settings document, the signing options of fields
// signed with it, and its appearance.
#pragma once

#include <QString>
#include <memory>

#include "model/presets/process/signature_layout.h"
#include "model/presets/process/signature_preference.h"

namespace velmora {
struct SettingPadesPreference;
}

namespace velmora::process {

class SignatureSettings {
public:
    QString key;
    SettingsGroup group = SettingsGroup::all;
    QString desc;
    bool editable = true;
    bool reason = false;
    bool tsp = false;
    bool ltv = false;
    QString text;  // a free text; a copy always has it empty
    std::shared_ptr<SignaturePreference> preference = std::make_shared<SignaturePreference>();

    // A new preset with the same identity and options, text "", and a new appearance with every field
    // copied (the byte arrays shared, never changed in place).
    std::shared_ptr<SignatureSettings> clone() const;

    void setGroup(const std::optional<QString>& groupText) { group = settingsGroupFromText(groupText); }

    // A preset from one PAdES preference of a settings document, with the signer's names, in the order
    // the account binding builds it; the appearance image is not composed yet (initImage). Values the
    // preference lacks take the binding's defaults. `reasonOverride`, when not empty, becomes the reason
    // text. The caller checks the preference's key first. Raises std::invalid_argument for a colour text
    // that is not an integer.
    static std::shared_ptr<SignatureSettings> fromPreference(const SettingPadesPreference& preference,
                                                             const QString& givenName, const QString& surname,
                                                             const QString& reasonOverride);
};

}  // namespace velmora::process
