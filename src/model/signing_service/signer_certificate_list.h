// Reading the "certificates" of a signer's account, shared by both twins of SignerCertificate: each
// text is Base64 of a DER certificate, and anything unreadable fails the whole parse.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "signatures/x509/x509.h"

namespace velmora::tarvos {

// Reads "serialNumber" (a text, not kept; required or optional as the twin says) and hands each
// certificate of "certificates" to `take`, in order. Absent "certificates" means none.
void readSignerCertificates(const nlohmann::ordered_json& json, bool serialNumberRequired,
                            const std::function<void(X509)>& take);

}  // namespace velmora::tarvos
