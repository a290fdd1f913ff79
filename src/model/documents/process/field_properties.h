// The signing options of one process field, taken from an appearance preset by the signer bean.
#pragma once

#include <QString>
#include <memory>

#include "model/documents/process/cades_type_list.h"
#include "model/presets/process/signature_preference.h"

namespace velmora::process {

struct FieldProperties {
    QString key;  // the preset's key
    CadesTypeList cadesType = CadesTypeList::none;
    bool tsp = false;
    bool ltv = false;
    bool scale = false;
    // The preset's appearance, referred to, not copied.
    std::shared_ptr<SignaturePreference> preference;
};

}  // namespace velmora::process
