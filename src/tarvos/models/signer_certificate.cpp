// Reading the signer certificates.
#include "tarvos/models/signer_certificate.h"

#include "tarvos/client/wire_json.h"

namespace velmora::standalone {

// Insists on a serial number text without storing it, then decodes the certificates in array
// order. A missing or null array gives an empty list, while one invalid Base64 entry rejects the
// whole answer.
SignerCertificate SignerCertificate::fromJson(const nlohmann::ordered_json& json) {
    SignerCertificate result;
    (void)wire::requiredText(json, "serialNumber");
    if (const auto* list = wire::optArray(json, "certificates")) {
        for (const auto& element : *list) {
            const QByteArray der =
                wire::decodeBase64Strict(wire::textValue(element, QStringLiteral("certificates")));
            result.certificates.emplace_back(X509::fromDer(der));
        }
    }
    return result;
}

}  // namespace velmora::standalone
