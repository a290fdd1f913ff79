// The options of one field to sign: the preset they come from, the envelope kind, the signing flags and
// the appearance, which stays shared with the preset.
#pragma once

#include <QString>
#include <memory>

#include "model/documents/standalone/cades_type_list.h"
#include "model/presets/standalone/signature_preference.h"

namespace velmora::standalone {

struct FieldSettings {
    QString key;
    CadesTypeList cadesType = CadesTypeList::none;
    bool reason = false;
    bool tsp = false;
    bool ltv = false;
    // The field keeps its proportions when resized.
    bool scale = false;
    QString reasonText;
    // The preset's appearance object itself, not a copy.
    std::shared_ptr<SignaturePreference> preference;
};

}  // namespace velmora::standalone
