// The certificates of the signer's account, in the order the service sends them.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "model/signing_service/standalone/signer_x509.h"

namespace velmora::standalone {

class SignerCertificate {
public:
    std::vector<SignerX509> certificates;

    // "serialNumber" must be a text (not kept); each text of "certificates" must be Base64 of a DER
    // certificate. Any element that fails fails the whole parse.
    static SignerCertificate fromJson(const nlohmann::ordered_json& json);
};

}  // namespace velmora::standalone
