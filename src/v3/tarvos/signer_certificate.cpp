// Reading the process signer certificates.
#include "v3/tarvos/signer_certificate.h"

#include "tarvos/client/wire_json.h"

namespace velmora::process {

// Collects the certificates of one JSON answer in list order, decoding each element's text
// strictly from base64 and parsing the bytes as DER. Without a certificate list the result is
// empty. The serial number's value is not kept.
SignerCertificate SignerCertificate::fromJson(const nlohmann::ordered_json& json) {
    SignerCertificate result;
    (void)wire::optText(json, "serialNumber");
    if (const auto* list = wire::optArray(json, "certificates")) {
        for (const auto& element : *list) {
            const QByteArray der =
                wire::decodeBase64Strict(wire::textValue(element, QStringLiteral("certificates")));
            result.certificates.emplace_back(X509::fromDer(der));
        }
    }
    return result;
}

}  // namespace velmora::process
