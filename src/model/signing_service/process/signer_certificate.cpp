// Reading the process signer certificates.
#include "model/signing_service/process/signer_certificate.h"

#include "model/signing_service/signer_certificate_list.h"

namespace velmora::process {

// Collects the certificates through a callback that wraps each parsed X509 in a SignerX509,
// keeping the order of the list that own() relies on.
SignerCertificate SignerCertificate::fromJson(const nlohmann::ordered_json& json) {
    SignerCertificate result;
    tarvos::readSignerCertificates(json, /*serialNumberRequired=*/false, [&](X509 certificate) {
        result.certificates.emplace_back(std::move(certificate));
    });
    return result;
}

}  // namespace velmora::process
