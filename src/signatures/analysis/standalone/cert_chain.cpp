// Standalone trust-chain element.
#include "signatures/analysis/standalone/cert_chain.h"

#include "signatures/analysis/trust_chain_element.h"

namespace velmora::standalone {

// Builds the standalone chain element by way of TrustChainElement, so that reader's type checks
// and exceptions apply here too.
CertChain CertChain::fromJson(const nlohmann::ordered_json& json) {
    TrustChainElement element = TrustChainElement::fromJson(json);
    CertChain chain;
    // The cast assigns the shared base part alone; the remaining fields are copied one by one.
    static_cast<CertChainBase&>(chain) = element.base;
    chain.notAfter = element.notAfter;
    chain.notBefore = element.notBefore;
    chain.issuerDN = element.issuerDN;
    chain.issuerSN = element.issuerSN;
    return chain;
}

}  // namespace velmora::standalone
