// The working preset of the preset editor: a copy of the chosen preset being edited, and the last
// applied values that tell which group of editor controls changed it.
#pragma once

#include <QString>
#include <memory>

#include "model/presets/standalone/signature_settings.h"

namespace velmora::standalone {

class SignatureSelected {
public:
    static constexpr QRgb kWhite = 0xFFFFFFFF;

    // Always a copy, never a preset of the signer's list; blank (layout EMPTY) at first.
    std::shared_ptr<SignatureSettings> workingCopy = std::make_shared<SignatureSettings>();
    bool editing = false;
    bool changed = false;
    QString lastSignerName;
    QRgb lastGraphicColor = kWhite;
    QString lastFontFamily;
    QString lastTextPattern;
    QRgb lastTextColor = kWhite;
    bool lastLtv = false;
    bool lastReason = false;
    bool lastTsp = false;
    bool lastScale = false;
    int lastFontSize = 12;

    // workingCopy := a clone of the preset (refreshPreview set); editing and changed stay.
    void set(const SignatureSettings& preset);
    void cancel();
    void reset();
    // Remembers the working copy's current values.
    void setActual();
    // Image group: signer name (an emptied one is given back), graphic colour, font family.
    bool applyImgChanges();
    // Text group: text pattern (an emptied one is given back), text colour, font size.
    bool applyTxtChanges();
    // Other group: ltv, tsp, reason, scale.
    bool applyOtherChanges();
    // A preset has been taken into the working copy.
    bool isEditable() const { return workingCopy->preference->layout != SignatureLayout::EMPTY; }
};

}  // namespace velmora::standalone
