// The process preset in use: always a private copy, never a preset of the signer bean's list.
#pragma once

#include <memory>

#include "model/presets/process/signature_settings.h"

namespace velmora::process {

class SignatureSelected {
public:
    // A preset with the initial values (layout EMPTY) until a preset is selected.
    std::shared_ptr<SignatureSettings> settings = std::make_shared<SignatureSettings>();

    // settings := a clone of the preset; a later change of the preset does not reach the selection.
    void set(const SignatureSettings& preset) { settings = preset.clone(); }
};

}  // namespace velmora::process
