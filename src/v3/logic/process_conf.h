// What the process interface decided about the loaded case for the acting person. Holds, for now,
// the signature provider the session and signing requests name.
#pragma once

#include "v3/calvix/signer_provider.h"

namespace velmora::process {

class ProcessConf {
public:
    SignerProvider signerProvider;
};

}  // namespace velmora::process
