// Process trust-chain element.
#include "v3/data/cert_chain.h"

#include "helpers/services/signatures/trust_chain_element.h"

namespace velmora::process {

// Parses the JSON through the general trust-chain element, then copies its base part and the
// subject serial number into the process type. The cast makes the assignment fill only the base
// half of the new object.
CertChain CertChain::fromJson(const nlohmann::ordered_json& json) {
    TrustChainElement element = TrustChainElement::fromJson(json);
    CertChain chain;
    static_cast<CertChainBase&>(chain) = element.base;
    chain.subjectSerialNumber = element.subjectSerialNumber;
    return chain;
}

}  // namespace velmora::process
