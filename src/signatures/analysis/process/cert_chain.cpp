// Process trust-chain element.
#include "signatures/analysis/process/cert_chain.h"

#include "signatures/analysis/trust_chain_element.h"

namespace velmora::process {

// Reads the JSON through the shared TrustChainElement parser, then copies its base part and
// subject serial number into the process type.
CertChain CertChain::fromJson(const nlohmann::ordered_json& json) {
    TrustChainElement element = TrustChainElement::fromJson(json);
    CertChain chain;
    static_cast<CertChainBase&>(chain) = element.base;
    chain.subjectSerialNumber = element.subjectSerialNumber;
    return chain;
}

}  // namespace velmora::process
