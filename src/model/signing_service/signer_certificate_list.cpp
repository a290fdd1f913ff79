// Reading a signer's certificate list.
#include "model/signing_service/signer_certificate_list.h"

#include "model/wire/wire_json.h"

namespace velmora::tarvos {

// Decodes and parses the certificates one at a time for the fromJson of both SignerCertificate
// twins, which differ in whether the serial number is required.
void readSignerCertificates(const nlohmann::ordered_json& json, bool serialNumberRequired,
                            const std::function<void(X509)>& take) {
    if (serialNumberRequired)
        (void)wire::requiredText(json, "serialNumber");
    else
        (void)wire::optText(json, "serialNumber");
    if (const auto* list = wire::optArray(json, "certificates")) {
        for (const auto& element : *list) {
            const QByteArray der =
                wire::decodeBase64Strict(wire::textValue(element, QStringLiteral("certificates")));
            // Called inside the loop: if the third element fails, `take` has already received the
            // first two.
            take(X509::fromDer(der));
        }
    }
}

}  // namespace velmora::tarvos
