// Reading the signer certificates.
#include "model/signing_service/standalone/signer_certificate.h"

#include "model/signing_service/signer_certificate_list.h"

namespace velmora::standalone {

// Collects the account's certificates through a callback that turns each parsed X509 into a
// SignerX509 summary; unlike the process twin, it insists on "serialNumber".
SignerCertificate SignerCertificate::fromJson(const nlohmann::ordered_json& json) {
    SignerCertificate result;
    tarvos::readSignerCertificates(json, /*serialNumberRequired=*/true, [&](X509 certificate) {
        result.certificates.emplace_back(std::move(certificate));
    });
    return result;
}

}  // namespace velmora::standalone
