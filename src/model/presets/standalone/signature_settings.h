// One signature preset: its identity, the signing options of fields signed with it, and its appearance.
#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "model/presets/standalone/signature_layout.h"
#include "model/presets/standalone/signature_preference.h"

namespace velmora::standalone {

class SignatureSettings {
public:
    QString key;  // identity of the preset in the settings document
    SettingsGroup group = SettingsGroup::all;
    QString desc;
    bool editable = true;
    bool reason = false;
    bool tsp = false;
    bool ltv = false;
    QString text;  // emptied on every copy
    std::shared_ptr<SignaturePreference> preference = std::make_shared<SignaturePreference>();
    // The layout previews made from this preset must be composed again.
    bool refreshPreview = true;

    // A new preset with the same identity, options and appearance (byte arrays shared), text "" and
    // refreshPreview set.
    std::shared_ptr<SignatureSettings> clone() const;

    // Copies the options and appearance of the edited copy into this preset (never its key, group,
    // description, editable flag, given name or surname), gives an uploaded image a new key, then
    // composes the complete image again and refreshes the ratio.
    QCoro::Task<> changeSelected(std::shared_ptr<SignatureSettings> edited);

    void setGroup(const std::optional<QString>& text) { group = settingsGroupFromText(text); }
    // No own image: none uploaded, none waiting to be decoded from the settings document.
    bool isImageEmpty() const { return preference->uploadedImage.isEmpty() && !preference->imagePending(); }
    // The signer name, its font and colour can be changed.
    bool isImgTextEditable() const {
        return editable && preference->layout != SignatureLayout::TEXT && isImageEmpty();
    }
    // The uploaded image can be removed.
    bool isImgTextResettable() const {
        return editable && preference->layout != SignatureLayout::TEXT && !isImageEmpty();
    }
};

}  // namespace velmora::standalone
