// Process twin of a trust-chain element of a certificate-status answer and of a status-cache entry.
#pragma once

#include <nlohmann/json.hpp>

#include "signatures/analysis/found_signatures.h"
#include "signatures/analysis/signature_verification.h"

namespace velmora::process {

struct CertChain : CertChainBase {
    std::optional<QString> subjectSerialNumber;

    // See TrustChainElement::fromJson: null gives the empty entry; a value of the wrong type raises
    // nlohmann::json::type_error.
    static CertChain fromJson(const nlohmann::ordered_json& json);
};

using Cert = CertOf<CertChain>;

}  // namespace velmora::process
